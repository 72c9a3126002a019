// Which notice a failed certificate check ends in, when the handshake reports several errors at once.
#include "pop3_upstream/upstream_client.h"

#include <QTest>

using namespace postern;
using E = QSslError::SslError;

Q_DECLARE_METATYPE(QList<QSslError::SslError>)
Q_DECLARE_METATYPE(TlsFailure)

class TestTlsFailure : public QObject {
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
};

void TestTlsFailure::classify_data() {
    QTest::addColumn<QList<E>>("errors");
    QTest::addColumn<TlsFailure>("failure");
    QTest::newRow("no certificate error") << QList<E>{} << TlsFailure::Handshake;
    QTest::newRow("not a certificate error") << QList<E>{E::UnspecifiedError} << TlsFailure::Handshake;
    QTest::newRow("unknown CA") << QList<E>{E::UnableToGetLocalIssuerCertificate, E::UnableToVerifyFirstCertificate}
                                << TlsFailure::Untrusted;
    QTest::newRow("self-signed") << QList<E>{E::SelfSignedCertificate} << TlsFailure::Untrusted;
    QTest::newRow("revoked") << QList<E>{E::CertificateRevoked} << TlsFailure::Untrusted;
    QTest::newRow("expired") << QList<E>{E::CertificateExpired} << TlsFailure::Expired;
    QTest::newRow("not yet valid") << QList<E>{E::CertificateNotYetValid} << TlsFailure::Expired;
    QTest::newRow("other host") << QList<E>{E::HostNameMismatch} << TlsFailure::HostName;
    // A certificate nobody vouches for is untrusted whatever else is wrong with it; an expired one is expired
    // before it is for the wrong host.
    QTest::newRow("other host, expired") << QList<E>{E::HostNameMismatch, E::CertificateExpired} << TlsFailure::Expired;
    QTest::newRow("self-signed, other host, expired")
        << QList<E>{E::HostNameMismatch, E::CertificateExpired, E::SelfSignedCertificate} << TlsFailure::Untrusted;
}

void TestTlsFailure::classify() {
    QFETCH(QList<E>, errors);
    QFETCH(TlsFailure, failure);
    QList<QSslError> list;
    for (const E e : errors)
        list.append(QSslError(e));
    QCOMPARE(UpstreamClient::classify(list), failure);
}

QTEST_APPLESS_MAIN(TestTlsFailure)
#include "tst_tlsfailure.moc"

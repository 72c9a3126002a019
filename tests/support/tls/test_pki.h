#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace postern::test {

// Throw-away certificates for the TLS tests, made with the openssl command line in a temporary folder of their
// own when generate() runs, and gone with the object. Every file is PEM; every key is EC P-256 without a pass
// phrase. The folder layout is not part of the interface: use the paths below.
class TestPki final {
public:
    // A server's certificate (the leaf alone: it is signed by its CA directly) and private key.
    struct Server {
        QString cert;
        QString key;
    };

    // The only name of otherHost()'s certificate.
    static constexpr const char* OtherHostName = "other.example";

    TestPki() = default;
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // Makes every certificate below. False (see errorString) when openssl is missing or fails.
    bool generate();
    QString errorString() const { return m_error; }
    QString folder() const { return m_dir.path(); }

    // The test CA: what the tests name as the CaFile.
    QString caCert() const { return path(u"ca.pem"); }
    // For 127.0.0.1 and localhost (subjectAltName IP and DNS), by the test CA, valid for 30 days from now.
    Server server() const { return {path(u"server.pem"), path(u"server.key")}; }
    // The same names and CA, valid only on 1 January 2020.
    Server expired() const { return {path(u"expired.pem"), path(u"expired.key")}; }
    // For OtherHostName only, by the test CA.
    Server otherHost() const { return {path(u"other-host.pem"), path(u"other-host.key")}; }
    // A second CA that has nothing to do with the first.
    QString otherCaCert() const { return path(u"other-ca.pem"); }
    // For 127.0.0.1 and localhost, by the other CA.
    Server untrusted() const { return {path(u"untrusted.pem"), path(u"untrusted.key")}; }

private:
    QString path(QStringView name) const { return m_dir.filePath(name.toString()); }
    bool openssl(const QStringList& arguments);
    bool makeCa(const QString& name, const QString& commonName);
    bool makeServer(const QString& name, const QString& signer, const QString& extensions,
                    const QStringList& validity);

    QTemporaryDir m_dir;
    QString m_error;
};

} // namespace postern::test

/*
 * Tests how service URLs are built from a configured web host: ServiceBase turns the host into a
 * scheme-and-authority base, the free functions append the service's paths and query strings, and
 * ServiceAddresses combines them with the settings and a clock. The md5 token in each program
 * address is CLSCMD5's MD5 of the day, written as two-digit day, month and four-digit year joined
 * by dashes, followed by the service word; the tests rebuild it from the same inputs. FakeClock
 * fixes the day so the token is known in advance.
 */
#include "fakes/fake_services.h"
#include "platform/clscmd5.h"
#include "platform/settings.h"
#include "web/service_addresses.h"

#include <QTemporaryDir>
#include <QTest>

using namespace postern;
using postern::test::FakeClock;

class TestServiceAddresses : public QObject {
    Q_OBJECT

private slots:
    // The port is dropped only when it is the default of the resulting scheme: 443 for https, 80
    // for http. A bare host gets https, so ":80" stays. A trailing slash is dropped and IPv6
    // brackets are kept.
    void base_data() {
        QTest::addColumn<QString>("webHost");
        QTest::addColumn<QString>("base");
        // A bare host means https; the scheme's own port is left out.
        QTest::newRow("host") << u"www.korvamail.example"_qs << u"https://www.korvamail.example"_qs;
        QTest::newRow("port 443 left out") << u"www.korvamail.example:443"_qs << u"https://www.korvamail.example"_qs;
        QTest::newRow("port 80 is not https's own") << u"h.example:80"_qs << u"https://h.example:80"_qs;
        QTest::newRow("other port") << u"h:8443"_qs << u"https://h:8443"_qs;
        QTest::newRow("ipv6") << u"[::1]:8080"_qs << u"https://[::1]:8080"_qs;
        QTest::newRow("ipv6 own port") << u"[::1]"_qs << u"https://[::1]"_qs;
        QTest::newRow("https") << u"https://h"_qs << u"https://h"_qs;
        QTest::newRow("https, port and slash") << u"https://h:8443/"_qs << u"https://h:8443"_qs;
        QTest::newRow("http") << u"http://h"_qs << u"http://h"_qs;
        QTest::newRow("http, port 80 left out") << u"http://h:80"_qs << u"http://h"_qs;
        QTest::newRow("http, other port") << u"http://127.0.0.1:8080"_qs << u"http://127.0.0.1:8080"_qs;
    }

    void base() {
        QFETCH(QString, webHost);
        QFETCH(QString, base);
        QCOMPARE(ServiceBase(webHost), base);
    }

    void servicePages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("address");
        // The language picks the folder in front of the path: "es" becomes "esp", while "en" and
        // "de" are used unchanged.
        QTest::newRow("faq es") << u"es"_qs << u"/faq.php"_qs << u"https://h.example/esp/faq.php"_qs;
        QTest::newRow("legal en") << u"en"_qs << u"/legal.php"_qs << u"https://h.example/en/legal.php"_qs;
        QTest::newRow("privacy de") << u"de"_qs << u"/privacy.php"_qs << u"https://h.example/de/privacy.php"_qs;
        QTest::newRow("start page es") << u"es"_qs << u"/"_qs << u"https://h.example/esp/"_qs;
        QTest::newRow("start page de") << u"de"_qs << u"/"_qs << u"https://h.example/de/"_qs;
    }

    void servicePages() {
        QFETCH(QString, language);
        QFETCH(QString, path);
        QFETCH(QString, address);
        const QUrl url = ServicePageAddress(u"h.example"_qs, language, path);
        QVERIFY(url.isValid());
        QCOMPARE(url.toString(), address);
    }

    // Values of unreserved characters only give exactly the service's documented form.
    void plainAddresses() {
        // The checkuser value is lower-cased; the token passes through as given.
        QCOMPARE(AccountTestAddress(u"h.example"_qs, u"0123abcd"_qs, u"Maria_Lopez"_qs),
                 u"https://h.example/program/account-test.php?md5=0123abcd&checkuser=maria_lopez"_qs);
        // Field order follows the query below: username, userpass, email, pop3user, pop3pass,
        // pop3server, fullname, Phonenumber, language.
        const AccountCreateFields f{u"MARIA"_qs, u"PaSs"_qs,    u"m.example"_qs, u"MUser"_qs, u"MPass"_qs,
                                    u"POP.M"_qs, u"Maria L"_qs, u"01-23"_qs,     u"es"_qs};
        // username, email, pop3server and fullname are lower-cased while both passwords and
        // pop3user keep their case; the blank in fullname becomes %20, and port 81 is kept because
        // it is not https's default.
        QCOMPARE(AccountCreateAddress(u"h.example:81"_qs, u"tok"_qs, f),
                 u"https://h.example:81/program/account-create.php?md5=tok&username=maria&userpass=PaSs"
                 u"&email=m.example&pop3user=MUser&pop3pass=MPass&pop3server=pop.m&fullname=maria%20l"
                 u"&Phonenumber=01-23&language=es"_qs);
        // The version check carries no token, only the fixed actual value.
        QCOMPARE(VersionCheckAddress(u"h.example"_qs), u"https://h.example/program/version.php?actual=1.02"_qs);
        // A plain http:// host changes the scheme alone.
        QCOMPARE(AccountTestAddress(u"http://h.example:8080"_qs, u"0123abcd"_qs, u"Maria_Lopez"_qs),
                 u"http://h.example:8080/program/account-test.php?md5=0123abcd&checkuser=maria_lopez"_qs);
    }

    // The object reads the host and service word from the settings (defaults when unset) and the day from the clock.
    void fromSettings() {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(u"settings.reg"_qs), dir.filePath(u"autostart.desktop"_qs));
        // Pins the day, so the token depends only on the service word.
        const FakeClock clock(QDateTime(QDate(2025, 1, 2), QTime(8, 0)));
        const ServiceAddresses addresses(settings, clock);
        // With nothing set, host and service word come from defaultWebHost and defaultServiceWord.
        const QString defaultToken = CLSCMD5().MD5(u"02-01-2025" + defaultServiceWord());
        QCOMPARE(addresses.accountTest(u"x"_qs),
                 u"https://" + defaultWebHost() + u"/program/account-test.php?md5=" + defaultToken + u"&checkuser=x");

        // The same object sees the new settings, so it reads them on each call rather than at
        // construction.
        settings.set(Setting::WebHost, u"web.test.example:8080"_qs);
        settings.set(Setting::ServiceWord, u"abcdefghij"_qs);
        const QString token = CLSCMD5().MD5(u"02-01-2025abcdefghij"_qs);
        QCOMPARE(addresses.accountTest(u"x"_qs),
                 u"https://web.test.example:8080/program/account-test.php?md5=" + token + u"&checkuser=x");
        // An empty field still appears as a key with an empty value, such as "username=".
        QVERIFY(addresses.accountCreate({}).startsWith(
            u"https://web.test.example:8080/program/account-create.php?md5=" + token + u"&username=&"));
        QCOMPARE(addresses.versionCheck(), u"https://web.test.example:8080/program/version.php?actual=1.02"_qs);
        // The service page uses the same host and port, with "es" mapped to the "esp" folder.
        QCOMPARE(addresses.servicePage(u"es", u"/faq.php").toString(), u"https://web.test.example:8080/esp/faq.php"_qs);

        settings.set(Setting::WebHost, u"http://web.test.example"_qs);
        QCOMPARE(addresses.versionCheck(), u"http://web.test.example/program/version.php?actual=1.02"_qs);
    }
};

QTEST_GUILESS_MAIN(TestServiceAddresses)
#include "tst_service_addresses.moc"

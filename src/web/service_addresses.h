#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

namespace postern {

class Clock;
class SettingsStore;

// The program's version as the version service is told it.
inline constexpr QStringView ProgramVersion = u"1.02";

// "esp" for "es", the code itself otherwise.
QString LanguageFolder(QStringView language);

// The web host as the WebHost setting names it ("https://host:port", "http://host", a bare "host:port" for
// https; see parseWebOrigin) as the start of an address: "https://host", with the port only when it is not the
// scheme's own. The functions below take the web host in the same forms.
QString ServiceBase(const QString& webHost);

// What the account-create request sends, as the wizard's boxes hold it.
struct AccountCreateFields {
    QString UserSPAM;
    QString PassSPAM;
    QString Email;
    QString Pop3User;
    QString Pop3Pass;
    QString Pop3Server;
    QString FullName;
    QString Phonenumber;
    QString language; // CurrentLanguage
};

// The request addresses. Values are lower-cased where the service expects it and then percent-encoded (everything
// but RFC 3986 unreserved characters), so no value can end its parameter early. They hold passwords and the
// token: never log them.
QString AccountTestAddress(const QString& webHost, const QString& token, const QString& UserSPAM);
QString AccountCreateAddress(const QString& webHost, const QString& token, const AccountCreateFields& fields);
QString VersionCheckAddress(const QString& webHost);

// A page of the web site for the browser: "/" LanguageFolder path; path "/" gives the language's start page.
QUrl ServicePageAddress(const QString& webHost, QStringView language, QStringView path);

// The same addresses on the WebHost setting; the account requests carry the token of the clock's local date and
// the ServiceWord setting, computed when the address is built.
class ServiceAddresses final {
public:
    ServiceAddresses(const SettingsStore& settings, const Clock& clock) : m_settings(settings), m_clock(clock) {}

    QString accountTest(const QString& UserSPAM) const;
    QString accountCreate(const AccountCreateFields& fields) const;
    QString versionCheck() const;
    // OpenServicePage: "/faq.php", "/legal.php", "/privacy.php", or "/" for the start page.
    QUrl servicePage(QStringView language, QStringView path) const;

private:
    QString webHost() const;
    QString token() const;

    const SettingsStore& m_settings;
    const Clock& m_clock;
};

} // namespace postern

/*
 * Builds the service's request and page addresses from the web host: each starts from ServiceBase,
 * and withQuery appends percent-encoded parameters in the order given. ServiceAddresses reads the
 * host from the settings and, for the account requests, computes a fresh token from the clock and
 * settings on every call, then passes them to the free functions.
 */
#include "web/service_addresses.h"

#include "platform/clscmd5.h"
#include "platform/hostport.h"
#include "platform/settings.h"

#include <initializer_list>
#include <utility>

namespace postern {

namespace {

using Parameter = std::pair<QStringView, QString>;

// Example: parameters {md5 "a b"}, {checkuser "x&y"} give base + path +
// "?md5=a%20b&checkuser=x%26y"; an empty list adds no "?".
QString withQuery(const QString& webHost, QStringView path, std::initializer_list<Parameter> parameters) {
    QString address = ServiceBase(webHost) + path;
    QChar separator = u'?';
    for (const auto& [key, value] : parameters) {
        // fromLatin1 is enough because percent-encoded output is plain ASCII.
        address += separator + key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = u'&';
    }
    return address;
}

} // namespace

QString LanguageFolder(QStringView language) {
    // Only exactly "es" is mapped; any other code, such as "de", passes through unchanged.
    return language == u"es" ? QStringLiteral("esp") : language.toString();
}

QString ServiceBase(const QString& webHost) {
    return formatWebOrigin(parseWebOrigin(webHost));
}

QString AccountTestAddress(const QString& webHost, const QString& token, const QString& UserSPAM) {
    return withQuery(webHost, u"/program/account-test.php", {{u"md5", token}, {u"checkuser", UserSPAM.toLower()}});
}

QString AccountCreateAddress(const QString& webHost, const QString& token, const AccountCreateFields& f) {
    return withQuery(webHost, u"/program/account-create.php",
                     {
                         {u"md5", token},
                         {u"username", f.UserSPAM.toLower()},
                         {u"userpass", f.PassSPAM},
                         {u"email", f.Email.toLower()},
                         {u"pop3user", f.Pop3User},
                         {u"pop3pass", f.Pop3Pass},
                         {u"pop3server", f.Pop3Server.toLower()},
                         {u"fullname", f.FullName.toLower()},
                         {u"Phonenumber", f.Phonenumber.toLower()},
                         {u"language", f.language.toLower()},
                     });
}

QString VersionCheckAddress(const QString& webHost) {
    return withQuery(webHost, u"/program/version.php", {{u"actual", ProgramVersion.toString()}});
}

QUrl ServicePageAddress(const QString& webHost, QStringView language, QStringView path) {
    // Strict parsing: an address that does not parse yields an invalid QUrl rather than a guessed
    // one.
    return QUrl(ServiceBase(webHost) + u'/' + LanguageFolder(language) + path, QUrl::StrictMode);
}

QString ServiceAddresses::webHost() const {
    return formatWebOrigin(m_settings.webHost());
}

QString ServiceAddresses::token() const {
    // Computed per call, so each address carries the token of the date at the moment it is built.
    return RequestToken(m_clock, m_settings.serviceWord());
}

QString ServiceAddresses::accountTest(const QString& UserSPAM) const {
    return AccountTestAddress(webHost(), token(), UserSPAM);
}

QString ServiceAddresses::accountCreate(const AccountCreateFields& fields) const {
    return AccountCreateAddress(webHost(), token(), fields);
}

QString ServiceAddresses::versionCheck() const {
    return VersionCheckAddress(webHost());
}

QUrl ServiceAddresses::servicePage(QStringView language, QStringView path) const {
    return ServicePageAddress(webHost(), language, path);
}

} // namespace postern

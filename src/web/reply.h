#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace postern {

// The service's reply texts that the program recognises, compared whole and with letter case.
namespace replies {
inline constexpr QStringView LoginMismatch = u"-ERR Username/Password Mismatch perhaps test@example.com ?";
inline constexpr QStringView InvalidServer = u"Invalid Mail Server Name";
inline constexpr QStringView LatestVersion = u"OK: You have the latest version";
inline constexpr QStringView Created = u"OK: CREATED";
inline constexpr QStringView NewUser = u"OK: NEW USER";
inline constexpr QStringView UserExists = u"ERROR: user exists";
inline constexpr QStringView ConnectionRefused = u"111 Connection refused";
inline constexpr QStringView LoginFailed = u"-ERR Login failed.";
inline constexpr QStringView EmailExists = u"ERROR: email exists";
inline constexpr QStringView Code22 = u"22";
inline constexpr QStringView Code97 = u"97";
// Any reply starting with this means the login failed, whatever follows.
inline constexpr QStringView ErrorLoggingIn = u"-ERR Error logging in.";
} // namespace replies

// The reply text: the first field of the first line. Leading blanks are skipped; a field starting with a double
// quote runs to the closing quote (quotes not included), any other ends at the first comma or the line's end;
// trailing blanks are removed.
QString FirstReplyField(QByteArrayView content);
// FirstReplyField of the file's content, or nothing when the file cannot be opened or read.
std::optional<QString> ReadReplyText(const QString& path);

// What a reply text means: success or not, and what the wizard's error label shows.
struct ReplyVerdict {
    enum class Label { Unchanged, Hidden, Shown };
    bool success = false;
    Label label = Label::Unchanged;
    QString text; // the label's text in the language when Shown

    friend bool operator==(const ReplyVerdict&, const ReplyVerdict&) = default;
};

ReplyVerdict InterpretReplyText(const QString& replyText, QStringView language);

} // namespace postern

/*
 * Turns a reply file into a verdict: ReadReplyText reads the start of the file, FirstReplyField
 * cuts out the first field of its first line, and InterpretReplyText matches that text against a
 * table of known replies. The table's row decides success, what the wizard's error label does and
 * the message shown; a reply that matches no row is shown as an unknown error followed by the
 * reply itself.
 */
#include "web/reply.h"

#include "catalogue/catalogue.h"

#include <QFile>

#include <array>

namespace postern {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One known reply and its outcome; message is looked up only when label is Shown, so the other
// rows carry a placeholder.
struct Row {
    QStringView reply;
    bool success;
    ReplyVerdict::Label label;
    Msg message;
};

using L = ReplyVerdict::Label;

// First equal row decides; the order matters only for readers, as the texts are distinct.
constexpr std::array<Row, 11> kRows = {{
    {replies::LoginMismatch, false, L::Shown, Msg::msgErrCannotConnectCheckLogin},
    {replies::InvalidServer, false, L::Shown, Msg::msgErrCannotConnectCheckInput},
    {replies::LatestVersion, true, L::Unchanged, Msg::msgUnknownError},
    {replies::Created, true, L::Hidden, Msg::msgUnknownError},
    {replies::NewUser, true, L::Hidden, Msg::msgUnknownError},
    {replies::UserExists, false, L::Shown, Msg::msgErrUserExists},
    {replies::ConnectionRefused, false, L::Shown, Msg::msgErrCannotConnectCheckInput},
    {replies::LoginFailed, false, L::Shown, Msg::msgErrCannotConnectCheckLogin},
    {replies::EmailExists, false, L::Shown, Msg::msgErrMailAccountProtected},
    {replies::Code22, false, L::Shown, Msg::msgErrCannotConnectCheckLogin},
    {replies::Code97, false, L::Shown, Msg::msgErrCannotConnectCheckLogin},
}};

} // namespace

// Example: content `  "OK: CREATED",x\r\n` ends its line at the \r, skips two blanks, sees the
// quote and returns "OK: CREATED"; ` 22 , more` returns "22". An unclosed quote runs to the line's
// end, and empty content gives an empty string.
QString FirstReplyField(QByteArrayView content) {
    qsizetype lineEnd = 0;
    while (lineEnd < content.size() && content[lineEnd] != '\n' && content[lineEnd] != '\r')
        ++lineEnd;
    const QByteArrayView line = content.first(lineEnd);

    qsizetype begin = 0;
    while (begin < line.size() && isBlank(line[begin]))
        ++begin;
    qsizetype end = begin;
    if (begin < line.size() && line[begin] == '"') {
        ++begin;
        end = begin;
        while (end < line.size() && line[end] != '"')
            ++end;
    } else {
        while (end < line.size() && line[end] != ',')
            ++end;
    }
    // Runs for quoted fields too, so `" 22 "` keeps its inner leading blank but loses the trailing
    // one: " 22".
    while (end > begin && isBlank(line[end - 1]))
        --end;
    return QString::fromUtf8(line.sliced(begin, end - begin));
}

std::optional<QString> ReadReplyText(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The first line is all that counts; a reply is one short status line.
    const QByteArray head = file.read(64 * 1024);
    // A read error gives nothing rather than a text cut from a partial read.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return FirstReplyField(head);
}

ReplyVerdict InterpretReplyText(const QString& replyText, QStringView language) {
    ReplyVerdict verdict;
    verdict.label = L::Shown;
    // Default for an unmatched reply: not a success, label Shown, e.g. "xyz" becomes the
    // unknown-error message, a space, then "xyz".
    verdict.text = Lookup(Msg::msgUnknownError, language) + u' ' + replyText;
    for (const Row& row : kRows) {
        if (replyText == row.reply) {
            verdict.success = row.success;
            verdict.label = row.label;
            // Hidden and Unchanged rows leave the text empty.
            verdict.text = row.label == L::Shown ? Lookup(row.message, language) : QString();
            break;
        }
    }
    // Checked after the table and overrides whatever the loop set; no table text starts with this
    // prefix.
    if (replyText.startsWith(replies::ErrorLoggingIn)) {
        verdict.success = false;
        verdict.label = L::Shown;
        verdict.text = Lookup(Msg::msgErrCannotConnectCheckLogin, language);
    }
    return verdict;
}

} // namespace postern

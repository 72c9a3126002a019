#include "pop3_upstream/credential_mask.h"

namespace postern {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The first word of line, up to a blank.
QByteArrayView firstWord(QByteArrayView line) {
    qsizetype end = 0;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    return line.first(end);
}

// head, then " ***" for what is hidden.
QByteArray hiding(QByteArrayView head) {
    QByteArray out = head.toByteArray();
    out += " ***";
    return out;
}

bool isWord(QByteArrayView word, QByteArrayView upper) {
    return word.compare(upper, Qt::CaseInsensitive) == 0;
}

bool isPop3Command(QByteArrayView word) {
    static constexpr const char* Commands[] = {"USER", "PASS", "APOP", "AUTH", "STAT", "LIST", "UIDL", "RETR",
                                               "TOP",  "DELE", "NOOP", "RSET", "QUIT", "CAPA", "STLS", "LAST"};
    for (const char* command : Commands) {
        if (isWord(word, command))
            return true;
    }
    return false;
}

} // namespace

QByteArray CredentialMask::command(QByteArrayView line) {
    const QByteArrayView word = firstWord(line);
    m_masked = false;
    if (m_afterAuth) {
        if (!isPop3Command(word)) {
            m_masked = true;
            return QByteArrayLiteral("***");
        }
        m_afterAuth = false;
    }
    if (isWord(word, "PASS")) {
        m_masked = word.size() < line.size();
        return m_masked ? hiding(word) : line.toByteArray();
    }
    if (isWord(word, "AUTH")) {
        m_afterAuth = true;
        // "AUTH <mechanism>" shows the mechanism; anything after it is an initial response.
        qsizetype at = word.size();
        while (at < line.size() && isBlank(line[at]))
            ++at;
        const QByteArrayView mechanism = firstWord(line.sliced(at));
        const qsizetype end = at + mechanism.size();
        if (end < line.size()) {
            m_masked = true;
            return hiding(line.first(end));
        }
        // The answer to a bare AUTH still names the mechanism it refuses: that is not a secret.
        return line.toByteArray();
    }
    return line.toByteArray();
}

QByteArray CredentialMask::answer(QByteArrayView line) const {
    if (!m_masked)
        return line.toByteArray();
    return hiding(firstWord(line));
}

} // namespace postern

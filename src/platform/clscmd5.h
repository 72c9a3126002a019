#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace postern {

class Clock;

// The program's own MD5 (RFC 1321). Holds no state: every call digests from scratch.
class CLSCMD5 final {
public:
    // Digest of the text, one octet per UTF-16 unit (its low 8 bits), as 32 lowercase hex digits.
    QString MD5(const QString& sMessage) const;
    // Digest of raw bytes, as 32 lowercase hex digits.
    QString MD5(QByteArrayView bytes) const;
};

// The text the request token digests: the local date as dd-mm-yyyy followed by the service word.
QString RequestTokenText(QDate localDate, const QString& serviceWord);
// The request token for the query key "md5": MD5 of RequestTokenText for the clock's local date.
// The service word is a shared secret: never log the token text.
QString RequestToken(const Clock& clock, const QString& serviceWord);

} // namespace postern

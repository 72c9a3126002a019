/*
 * Builds the byte-exact messages that the POP3 tests store on the server. hardCorpus() returns a
 * fixed list of edge-case messages, and sizedMessage() and uniformCorpus() return plain messages
 * of an exact octet count. Every message starts with the header block from headers(). Any
 * pseudo-random bytes come from Filler seeded with fixed numbers, so every call returns the same
 * bytes. The tests address corpus messages by position, so the order of the appends in
 * hardCorpus() is part of its contract.
 */
#include "dovecot/mail_corpus.h"

namespace postern::test {

namespace {

// Deterministic filler, so that every run stores the same corpus.
class Filler {
public:
    // The seed is scaled and offset before it becomes the state, so equal seeds always give equal
    // byte sequences.
    explicit Filler(quint64 seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    quint8 next() {
        // Three shift-and-xor steps scramble the 64-bit state on each call.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        // Returns bits 24 to 31 of the new state as the next byte.
        return quint8(m_state >> 24);
    }

private:
    quint64 m_state;
};

QByteArray headers(const QByteArray& subject, const QByteArray& extra = {}) {
    return "Return-Path: <sender@postern.test>\r\n"
           "From: Sender <sender@postern.test>\r\n"
           "To: user@postern.test\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Date: Mon, 4 Mar 2024 10:00:00 +0100\r\n"
           "Message-ID: <" +
           QByteArray(subject).replace(' ', '.') + "@postern.test>\r\n" + extra + "\r\n";
}

QByteArray printableLine(Filler& filler, qsizetype length) {
    // 65 characters; sizeof includes the terminating NUL, and the modulus below subtracts it so
    // NUL is never picked.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ ";
    QByteArray line(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        line[i] = alphabet[filler.next() % (sizeof alphabet - 1)];
    return line;
}

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Room for the encoded text plus a CRLF for each full 76-character line and one more CRLF for
    // a final partial line.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    // Cuts the base64 text into lines of 76 characters, each ending in CRLF. For the
    // 2,300,000-byte blob the encoded text has 3,066,668 characters, which makes 40,350 full lines
    // and one short line. Empty data gives empty output.
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        out += encoded.mid(at, 76) + "\r\n";
    return out;
}

} // namespace

QList<CorpusMessage> hardCorpus() {
    QList<CorpusMessage> corpus;

    corpus.append({"plain", headers("plain") + "Hello,\r\n\r\nthis is an ordinary message.\r\n"});

    corpus.append({"dot-lines", headers("dot lines") + ".leading dot\r\n"
                                                       "..two leading dots\r\n"
                                                       ".\r\n"
                                                       ". blank after the dot\r\n"
                                                       "...\r\n"
                                                       "between\r\n"
                                                       ".\r\n"
                                                       ".\r\n"
                                                       "last\r\n"});

    // Its stored text ends in CRLF "." CRLF, the very bytes that end a multi-line reply.
    corpus.append({"ends-with-dot-line", headers("ends with a dot line") + "the next line is a lone dot\r\n.\r\n"});

    corpus.append({"status-lookalikes", headers("status lookalikes") + "-ERR this is body text\r\n"
                                                                       "+OK 12 octets\r\n"
                                                                       "+OK SERVER\r\n"
                                                                       "-ERR [SYS/TEMP] still body text\r\n"});

    // Every octet but NUL, CR and LF, 64 to a line, and a UTF-8 subject sent without encoding.
    QByteArray eightBit;
    // Collects 253 octets, 1 to 255 without CR and LF, so every byte value except NUL, CR and LF
    // appears in the body.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            eightBit += char(b);
    QByteArray eightBitBody;
    // Splits the 253 octets into lines of 64, 64, 64 and 61.
    for (qsizetype at = 0; at < eightBit.size(); at += 64)
        eightBitBody += eightBit.mid(at, 64) + "\r\n";
    eightBitBody += "Gr\xc3\xbc\xc3\x9f"
                    "e aus K\xc3\xb6ln, \xe2\x82\xac 5\r\n";
    corpus.append({"eight-bit", headers("eight bit \xc3\xa4\xc3\xb6\xc3\xbc") + eightBitBody});

    // The longest line RFC 5322 allows; stuffed, the one that begins with "." is 999 octets on the wire.
    corpus.append({"long-lines",
                   headers("long lines") + QByteArray(998, 'x') + "\r\n." + QByteArray(997, 'y') + "\r\nshort\r\n"});

    // Holds only the header block, so the stored message ends with the CRLF CRLF that closes the
    // headers.
    corpus.append({"empty-body", headers("empty body")});

    // Same size, different content: a size-based unique-id cannot tell them apart.
    corpus.append({"equal-size-a", headers("equal size A") + "first of two messages of the same size\r\n"});
    corpus.append({"equal-size-b", headers("equal size B") + "other of two messages of the same size\r\n"});

    // Both messages are built from one value, so their bytes are identical and only their position
    // tells them apart.
    const QByteArray twin = headers("twin") + "two copies of this message wait on the server\r\n";
    corpus.append({"twin-1", twin});
    corpus.append({"twin-2", twin});

    // About 3 MB: a base64 attachment of pseudo-random bytes.
    Filler filler(7);
    // Fixed seed 7, so the attachment bytes, and hence the message size, are the same on every
    // run.
    QByteArray blob(2300000, Qt::Uninitialized);
    for (char& c : blob)
        c = char(filler.next());
    corpus.append(
        {"attachment", headers("attachment", "MIME-Version: 1.0\r\n"
                                             "Content-Type: multipart/mixed; boundary=\"postern-boundary\"\r\n") +
                           "--postern-boundary\r\n"
                           "Content-Type: text/plain; charset=us-ascii\r\n"
                           "\r\n"
                           "See the attachment.\r\n"
                           "--postern-boundary\r\n"
                           "Content-Type: application/octet-stream\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=\"blob.bin\"\r\n"
                           "\r\n" +
                           base64Lines(blob) + "--postern-boundary--\r\n"});
    return corpus;
}

QList<QByteArray> contentsOf(const QList<CorpusMessage>& corpus) {
    QList<QByteArray> out;
    out.reserve(corpus.size());
    for (const CorpusMessage& m : corpus)
        out.append(m.content);
    return out;
}

QByteArray sizedMessage(int index, qsizetype size) {
    QByteArray message = headers("message " + QByteArray::number(index));
    // The octets left for the body. With size at least 200 the header block fits, and left is
    // never negative.
    qsizetype left = size - message.size();
    if (left == 1) {
        // Nothing fits in one octet: end the header block one octet later instead.
        message.insert(message.size() - 2, ' ');
        left = 0;
    }
    // Seeding with the index makes the body differ between messages of equal size.
    Filler filler(quint64(index) + 1000);
    message.reserve(size);
    // Each body line uses `line` octets, CRLF included, so it carries line - 2 printable
    // characters. A lone leftover octet could not form a line. With left = 79, line becomes 77 (75
    // characters plus CRLF), and the last 2 octets become an empty line.
    while (left > 0) {
        qsizetype line = std::min<qsizetype>(78, left);
        if (left - line == 1)
            --line; // leave two octets for a last, empty line
        message += printableLine(filler, line - 2) + "\r\n";
        left -= line;
    }
    return message;
}

// Message i is sizedMessage(i, size), so the same arguments always give the same list.
QList<QByteArray> uniformCorpus(int count, qsizetype size) {
    QList<QByteArray> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(sizedMessage(i, size));
    return out;
}

} // namespace postern::test

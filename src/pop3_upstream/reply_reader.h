#pragma once

#include "pop3_upstream/upstream_reply.h"

#include <QByteArray>

#include <optional>

namespace postern {

// The bytes the host sent, cut into answers: status lines one at a time, and the body of a multi-line answer once
// its end line is in. The transport appends what it receives to buffer(). A message is handed over without a copy
// where it can be: the buffer it was read into becomes the message.
class ReplyReader {
public:
    enum class Body { None, Listing, Message }; // the multi-line body being read

    // Longest status line accepted; a host that sends more without a line end is not a POP3 host.
    static constexpr qsizetype MaxStatusLine = 8192;
    // Longest listing (CAPA, LIST, UIDL answer) accepted.
    static constexpr qsizetype MaxListing = 16 * 1024 * 1024;
    // Largest read target taken on the word of a host's size hint.
    static constexpr qint64 MaxReserve = qint64(64) * 1024 * 1024;
    // Largest reservation made for a message before its bytes come; the rest of its room is taken once that much
    // of it has come. A host's word alone buys no more memory than that ("+OK 99999999 octets" before each of
    // many short messages), and it stays below the size the allocator maps (and unmaps) on its own.
    static constexpr qint64 MaxUpfront = 64 * 1024;

    QByteArray& buffer() { return m_buffer; }
    // Everything received so far is dropped (a line whose bytes are not to be read).
    void clear();

    enum class LineState { Complete, NeedMore, TooLong };
    // The next status line with its line end, taken off the front.
    LineState takeLine(QByteArray& line);

    // A multi-line body follows the status line just taken. sizeHint > 0 (a message's announced size): room is
    // reserved for it, and reads stop at its end (readRoom()).
    void beginBody(Body body, qint64 sizeHint = -1);
    Body body() const { return m_body; }
    // True once the body's end line is in; false while more is needed.
    bool scanBody();
    // Octets of the body received so far (up to its end line once that is in).
    qsizetype bodySoFar() const;
    // A listing longer than MaxListing without its end: not an answer to rely on.
    bool listingTooLong() const { return m_body == Body::Listing && m_buffer.size() > MaxListing; }

    // The complete listing, taken off the front.
    QByteArray takeListing();
    struct Message {
        QByteArray lines;           // as the host sent them: dot-stuffed, without the end line
        qsizetype stuffedLines = 0; // lines that carry a stuffing dot
    };
    // The complete message, taken off the front.
    Message takeMessage();
    // A message's buffer that is no longer needed (its bytes went to disk) becomes the receive buffer again, with
    // what has arrived since, so that the next message of its size is read into memory already mapped instead of
    // into a fresh allocation (a page fault every 4 KB). Kept only when it is larger than the buffer in use, not
    // shared, and no larger than MaxReserve.
    void recycle(QByteArray&& spent);

    // How much the transport should read before the next scan: the rest of the message being read as announced,
    // so that no later answer is read into its buffer; 0 = no limit.
    qsizetype readRoom() const;

private:
    QByteArray m_buffer;
    qsizetype m_lineSearch = 0;
    Body m_body = Body::None;
    MultilineScan m_scan;
    qsizetype m_readTarget = 0;
};

} // namespace postern

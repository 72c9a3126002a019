#include "pop3_upstream/reply_reader.h"

#include <cstring>

namespace postern {

void ReplyReader::clear() {
    m_buffer.clear();
    m_lineSearch = 0;
}

ReplyReader::LineState ReplyReader::takeLine(QByteArray& line) {
    const void* hit = m_lineSearch < m_buffer.size() ? std::memchr(m_buffer.constData() + m_lineSearch, '\n',
                                                                   size_t(m_buffer.size() - m_lineSearch))
                                                     : nullptr;
    if (!hit) {
        m_lineSearch = m_buffer.size();
        return m_buffer.size() > MaxStatusLine ? LineState::TooLong : LineState::NeedMore;
    }
    const qsizetype length = static_cast<const char*>(hit) - m_buffer.constData() + 1;
    line = m_buffer.first(length);
    m_buffer.remove(0, length);
    m_lineSearch = 0;
    return LineState::Complete;
}

void ReplyReader::beginBody(Body body, qint64 sizeHint) {
    m_body = body;
    m_scan = MultilineScan();
    m_readTarget = 0;
    if (body == Body::Message && sizeHint > 0) {
        // Reads stop at the message as announced, stuffed, and its end line; room for it is taken up to
        // MaxUpfront at once, so an honest small message is read without reallocation. The hint is bounded first:
        // a host may announce any nineteen digits.
        const qint64 hint = qMin(sizeHint, MaxReserve);
        m_readTarget = qMax(m_buffer.size(), qsizetype(qMin(hint + hint / 32 + 1024, MaxReserve)));
        m_buffer.reserve(qMin(m_readTarget, m_buffer.size() + qsizetype(MaxUpfront)));
    }
}

bool ReplyReader::scanBody() {
    // Once MaxUpfront of a large message is in, the host has shown it sends what it announced: the rest of the
    // room is taken at once, and the message is not copied from buffer to larger buffer as it grows.
    if (m_body == Body::Message && m_buffer.size() >= MaxUpfront && m_buffer.capacity() < m_readTarget)
        m_buffer.reserve(m_readTarget);
    return scanMultiline(m_buffer, m_scan);
}

qsizetype ReplyReader::bodySoFar() const {
    return m_scan.terminatorStart >= 0 ? m_scan.terminatorStart : m_buffer.size();
}

QByteArray ReplyReader::takeListing() {
    QByteArray listing = m_buffer.first(m_scan.terminatorStart);
    m_buffer.remove(0, m_scan.terminatorStart + m_scan.terminatorLength);
    m_lineSearch = 0;
    m_body = Body::None;
    m_scan = MultilineScan();
    return listing;
}

ReplyReader::Message ReplyReader::takeMessage() {
    Message message;
    const qsizetype length = m_scan.terminatorStart;
    const qsizetype next = length + m_scan.terminatorLength;
    const qsizetype following = m_buffer.size() - next; // the start of the next pipelined answer
    if (following > 0 && length <= following) {
        // A small message ahead of much more: copy the message out, keep the buffer.
        message.lines = m_buffer.first(length);
        m_buffer.remove(0, next);
    } else {
        // The receive buffer becomes the message, so a large one is not copied; what follows it is.
        QByteArray rest = m_buffer.sliced(next);
        m_buffer.truncate(length);
        // The mailbox keeps the message: room reserved for more than came goes (a small message read into the
        // room reserved up front would keep all of it).
        if (m_buffer.capacity() - m_buffer.size() > m_buffer.size() / 4 + 4096)
            m_buffer.squeeze();
        message.lines = std::move(m_buffer);
        m_buffer = std::move(rest);
    }
    message.stuffedLines = m_scan.stuffedLines;
    m_lineSearch = 0;
    m_readTarget = 0;
    m_body = Body::None;
    m_scan = MultilineScan();
    return message;
}

void ReplyReader::recycle(QByteArray&& spent) {
    if (!spent.isDetached() || spent.capacity() <= m_buffer.capacity() ||
        spent.capacity() > MaxReserve + MaxReserve / 8)
        return;
    spent.truncate(0); // keeps the allocation
    spent.append(m_buffer);
    m_buffer = std::move(spent);
}

qsizetype ReplyReader::readRoom() const {
    return m_body == Body::Message ? qMax(qsizetype(0), m_readTarget - m_buffer.size()) : 0;
}

} // namespace postern

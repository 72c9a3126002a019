#pragma once

#include "pop3_upstream/upstream_reply.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace postern::store {

// A record of a pack: one header line, then the message bytes as the host sent them (without stuffing dots).
//   "postern-message 2 <checksum> <header checksum> <sequence> <size> <uid hex> <local uid hex>\n"
// The header checksum is XXH64 of the fields after it, so a damaged header is caught when the pack is opened;
// the checksum is XXH64 of the message seeded with the header checksum, so the bytes are caught when read.
// Records of earlier builds ("postern-message 1 <checksum> <sequence> ...") have no header checksum of their own
// (their checksum is seeded the same way) and are still read. A removed record has "postern-removed" in place of
// "postern-message", written over it in place.
struct RecordHeader {
    int version = 2;
    bool removed = false;
    qsizetype length = 0; // of the line, with its end
    quint64 checksum = 0;
    quint64 seed = 0; // of the message's checksum: XXH64 of the fields after the checksums
    quint64 sequence = 0;
    qint64 size = -1;
    QByteArray uid;
    QByteArray localUid;
};

// The longest id a record holds, and the longest header line.
constexpr qsizetype MaxIdBytes = MaxUniqueIdLength;
constexpr qsizetype MaxHeaderBytes = 18 + 2 * 17 + 21 + 21 + 2 * (2 * MaxIdBytes + 1) + 1;
// The first octets of a record, as written over it when it is removed.
constexpr QByteArrayView RemovedMark = "postern-removed";

// XXH64 of data with a seed: fast, 64 bits, well mixed. It catches a damaged file; it is no defence against
// someone who may write the file, nor meant to be.
quint64 checksum(QByteArrayView data, quint64 seed = 0);

// The header line (with its end) for a message.
QByteArray encodeHeader(quint64 sequence, QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes);

// The header at the start of a record, from the first bytes read from it (up to MaxHeaderBytes). Nothing when
// it is no header, or a header whose own checksum fails.
std::optional<RecordHeader> parseHeader(QByteArrayView start);

// Whether bytes are the message the header was written for.
inline bool matches(const RecordHeader& header, QByteArrayView bytes) {
    return bytes.size() == header.size && checksum(bytes, header.seed) == header.checksum;
}

} // namespace postern::store

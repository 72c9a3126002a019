/*
 * Writes and reads the header line that starts each record of a pack. encodeHeader hashes the
 * space-separated tail (sequence, size, hex ids) to get a seed, then hashes the message with that
 * seed. parseHeader splits the line again, recomputes the seed from the tail exactly as written,
 * and for version 2 rejects a line whose stored seed differs; matches() then checks message bytes
 * against the parsed seed and checksum.
 */
#include "pop3_upstream/store_record.h"

#include <QByteArrayList>

#include <xxhash.h>

#include <algorithm>

namespace postern::store {

namespace {

constexpr QByteArrayView Live = "postern-message ";
constexpr QByteArrayView Removed = "postern-removed ";
// Both prefixes have one length, so parsing slices either off alike. The byte after RemovedMark's
// length is already a space, so writing RemovedMark over a live header yields the removed prefix.
static_assert(Live.size() == Removed.size() && RemovedMark.size() + 1 == Live.size());

bool isHex(QByteArrayView text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isHexId(QByteArrayView text, bool mayBeEmpty) {
    // Ids are stored as lowercase hex, so a valid field has an even length and at most twice
    // MaxIdBytes characters; only the local id may be empty.
    return (mayBeEmpty || !text.isEmpty()) && text.size() % 2 == 0 && text.size() <= 2 * MaxIdBytes && isHex(text);
}

QByteArray hex16(quint64 value) {
    // Fixed width matters: parseHeader finds the tail by counting 17 characters per checksum
    // field.
    return QByteArray::number(value, 16).rightJustified(16, '0');
}

std::optional<quint64> parseHex16(QByteArrayView field) {
    bool ok = false;
    const quint64 value = field.toByteArray().toULongLong(&ok, 16);
    return field.size() == 16 && isHex(field) && ok ? std::optional(value) : std::nullopt;
}

} // namespace

quint64 checksum(QByteArrayView data, quint64 seed) {
    return XXH64(data.data(), size_t(data.size()), seed);
}

QByteArray encodeHeader(quint64 sequence, QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes) {
    QByteArray tail = QByteArray::number(sequence);
    tail += ' ';
    tail += QByteArray::number(bytes.size());
    tail += ' ';
    tail += uid.toByteArray().toHex();
    tail += ' ';
    tail += localUid.toByteArray().toHex();
    const quint64 seed = checksum(tail);
    QByteArray header = Live.toByteArray();
    header += "2 ";
    header += hex16(checksum(bytes, seed));
    header += ' ';
    header += hex16(seed);
    header += ' ';
    header += tail;
    header += '\n';
    return header;
}

std::optional<RecordHeader> parseHeader(QByteArrayView start) {
    const qsizetype end = start.indexOf('\n');
    const bool removed = start.startsWith(Removed);
    if (end < 0 || !(removed || start.startsWith(Live)))
        return std::nullopt;
    const QByteArrayView line = start.first(end).sliced(Live.size());
    RecordHeader h;
    h.removed = removed;
    // Counts the newline too, so the message bytes start this many octets into the record.
    h.length = end + 1;
    if (line.startsWith("1 "))
        h.version = 1;
    else if (!line.startsWith("2 "))
        return std::nullopt;
    const QByteArrayList fields = line.sliced(2).toByteArray().split(' ');
    // checksum, [header checksum,] sequence, size, uid, local uid
    const qsizetype first = h.version == 1 ? 1 : 2;
    if (fields.size() != first + 4)
        return std::nullopt;
    const std::optional<quint64> sum = parseHex16(fields[0]);
    // The fields the seed covers: all after the checksums, as written.
    const QByteArrayView tail = line.sliced(2 + 17 * first);
    const quint64 seed = checksum(tail);
    // A version 1 line has no stored seed, so a damaged tail there only shows once the message
    // checksum fails.
    if (!sum || (h.version == 2 && parseHex16(fields[1]) != seed))
        return std::nullopt;
    h.checksum = *sum;
    h.seed = seed;
    bool sequenceOk = false;
    bool sizeOk = false;
    h.sequence = fields[first].toULongLong(&sequenceOk);
    h.size = fields[first + 1].toLongLong(&sizeOk);
    if (!sequenceOk || !sizeOk || h.size < 0 || !isHexId(fields[first + 2], false) || !isHexId(fields[first + 3], true))
        return std::nullopt;
    h.uid = QByteArray::fromHex(fields[first + 2]);
    h.localUid = QByteArray::fromHex(fields[first + 3]);
    return h;
}

} // namespace postern::store

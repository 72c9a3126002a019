#include "pop3_upstream/message_store.h"

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "pop3_upstream/upstream_logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace postern {

namespace {

constexpr QByteArrayView Magic = "postern-message 1 ";
// In place of Magic on a removed record: as long, so that it is written over it in place.
constexpr QByteArrayView RemovedMagic = "postern-removed 1 ";
static_assert(Magic.size() == RemovedMagic.size());
constexpr QLatin1StringView EntrySuffix(".msg");
constexpr QLatin1StringView TempSuffix(".tmp");
// How much a temporary pack grows before its write-out to disk is started.
constexpr qint64 WriteOutBytes = 1 << 20;
constexpr QByteArrayView PackPrefix = "pack-";
// RFC 1939 allows 70 characters; a longer id from a host that ignores that still fits, a runaway one does not.
constexpr qsizetype MaxUidBytes = 255;
// Magic, checksum, two numbers and two ids in hex, with their blanks and the line end.
constexpr qsizetype MaxHeaderBytes = 18 + 17 + 21 + 21 + 2 * (2 * MaxUidBytes + 1) + 1;
constexpr mode_t FileMode = 0600;

// XXH64: its published primes, rounds and final mixing.
constexpr quint64 Prime1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 Prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 Prime3 = 0x165667B19E3779F9ULL;
constexpr quint64 Prime4 = 0x85EBCA77C2B2AE63ULL;
constexpr quint64 Prime5 = 0x27D4EB2F165667C5ULL;

constexpr quint64 rotl(quint64 x, int r) {
    return (x << r) | (x >> (64 - r));
}

constexpr quint64 xxhRound(quint64 acc, quint64 input) {
    acc += input * Prime2;
    acc = rotl(acc, 31);
    return acc * Prime1;
}

constexpr quint64 mergeRound(quint64 acc, quint64 value) {
    acc ^= xxhRound(0, value);
    return acc * Prime1 + Prime4;
}

quint64 read64(const uchar* p) {
    return qFromLittleEndian<quint64>(p);
}

quint64 read32(const uchar* p) {
    return qFromLittleEndian<quint32>(p);
}

bool isLowerHex(QStringView name) {
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

QByteArray entryBaseName(QByteArrayView uid) {
    return QCryptographicHash::hash(uid, QCryptographicHash::Sha256).toHex().left(32);
}

// Writes all of both parts at offset, as one call where the system takes it whole.
bool writeBoth(int fd, qint64 offset, QByteArrayView first, QByteArrayView second) {
    while (!first.isEmpty() || !second.isEmpty()) {
        std::array<iovec, 2> parts{};
        int count = 0;
        for (const QByteArrayView part : {first, second}) {
            if (!part.isEmpty())
                parts.at(count++) = iovec{const_cast<char*>(part.data()), size_t(part.size())};
        }
        const ssize_t n = ::pwritev(fd, parts.data(), count, off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        offset += n;
        const qsizetype fromFirst = qMin<qsizetype>(n, first.size());
        first = first.sliced(fromFirst);
        second = second.sliced(qMin<qsizetype>(n - fromFirst, second.size()));
    }
    return true;
}

// Renames from to to in the folder dirFd, never over a file that is there. Where the file system cannot rename
// that way (some network file systems), a rename after looking: one store object works in a folder at a time.
bool renameNoReplace(int dirFd, const QByteArray& from, const QByteArray& to) {
    if (::renameat2(dirFd, from.constData(), dirFd, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (::fstatat(dirFd, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && ::renameat(dirFd, from.constData(), dirFd, to.constData()) == 0;
}

// Closes the descriptor on every path out of a function.
struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int f) : fd(f) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The header line's fields after the checksum, without the line end.
QByteArray headerTail(quint64 sequence, qint64 size, QByteArrayView uid, QByteArrayView localUid) {
    QByteArray tail;
    tail += QByteArray::number(sequence);
    tail += ' ';
    tail += QByteArray::number(size);
    tail += ' ';
    tail += uid.toByteArray().toHex();
    tail += ' ';
    tail += localUid.toByteArray().toHex();
    return tail;
}

quint64 entryChecksum(QByteArrayView tail, QByteArrayView bytes) {
    return MessageStore::checksum(bytes, MessageStore::checksum(tail));
}

struct Header {
    bool removed = false;
    qsizetype length = 0; // with its line end
    quint64 checksum = 0;
    QByteArray tail;
    quint64 sequence = 0;
    qint64 size = -1;
    QByteArray uid;
    QByteArray localUid;
};

bool isHex(QByteArrayView text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The header at the start of a record, from the first bytes read from it.
std::optional<Header> parseHeader(QByteArrayView start) {
    const qsizetype end = start.indexOf('\n');
    const bool removed = start.startsWith(RemovedMagic);
    if (end < 0 || !(removed || start.startsWith(Magic)))
        return std::nullopt;
    const QByteArray line = start.first(end).sliced(Magic.size()).toByteArray();
    const QByteArrayList fields = line.split(' ');
    // checksum, sequence, size, uid, local uid
    if (fields.size() != 5 || fields[0].size() != 16 || !isHex(fields[0]) || fields[3].isEmpty() || !isHex(fields[3]) ||
        fields[3].size() % 2 != 0 || !isHex(fields[4]) || fields[4].size() % 2 != 0)
        return std::nullopt;
    Header h;
    h.removed = removed;
    bool ok = false;
    h.checksum = fields[0].toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    h.sequence = fields[1].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    h.size = fields[2].toLongLong(&ok);
    if (!ok || h.size < 0)
        return std::nullopt;
    h.uid = QByteArray::fromHex(fields[3]);
    h.localUid = QByteArray::fromHex(fields[4]);
    h.tail = line.sliced(17);
    h.length = end + 1;
    return h;
}

// Reads exactly both parts at offset, as one call where the system gives it whole; false at the end of the file
// or on an error. The second part may be empty.
bool readBoth(int fd, qint64 offset, char* first, qint64 firstSize, char* second, qint64 secondSize) {
    const qint64 total = firstSize + secondSize;
    qint64 done = 0;
    while (done < total) {
        std::array<iovec, 2> parts{};
        int count = 0;
        if (done < firstSize)
            parts.at(count++) = iovec{first + done, size_t(firstSize - done)};
        const qint64 inSecond = qMax<qint64>(done - firstSize, 0);
        if (inSecond < secondSize)
            parts.at(count++) = iovec{second + inSecond, size_t(secondSize - inSecond)};
        const ssize_t n = ::preadv(fd, parts.data(), count, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readAt(int fd, char* data, qsizetype size, qint64 offset) {
    return readBoth(fd, offset, data, size, nullptr, 0);
}

// Reads a record's header (headerLength octets, not checked here) and its message (size octets) at offset.
bool readRecord(int fd, qint64 offset, qsizetype headerLength, qint64 size, QByteArray& header, QByteArray& bytes) {
    header.resize(headerLength);
    bytes.resize(qsizetype(size));
    return readBoth(fd, offset, header.data(), headerLength, bytes.data(), size);
}

// The modification time of a folder, or an invalid time when there is none.
QDateTime modificationTime(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

// Takes a range of a file out of the page cache once it is on the disk (waiting for that when written is true:
// pages still being written would stay). Stored messages are written once and read once soon after, if at all:
// holding them in the cache would only push out what the desktop's programs use, and would keep the store's
// writes taking memory the system has to find afresh each time.
void dropCached(int fd, qint64 offset, qint64 length, bool written) {
    if (fd < 0 || length <= 0)
        return;
    if (written)
        ::sync_file_range(fd, offset, length,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::posix_fadvise(fd, offset, length, POSIX_FADV_DONTNEED);
}

} // namespace

quint64 MessageStore::checksum(QByteArrayView data, quint64 seed) {
    const auto* p = reinterpret_cast<const uchar*>(data.data());
    const auto* const end = p + data.size();
    quint64 h = 0;
    if (data.size() >= 32) {
        quint64 v1 = seed + Prime1 + Prime2;
        quint64 v2 = seed + Prime2;
        quint64 v3 = seed;
        quint64 v4 = seed - Prime1;
        const auto* const limit = end - 32;
        do {
            v1 = xxhRound(v1, read64(p));
            v2 = xxhRound(v2, read64(p + 8));
            v3 = xxhRound(v3, read64(p + 16));
            v4 = xxhRound(v4, read64(p + 24));
            p += 32;
        } while (p <= limit);
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        h = mergeRound(h, v1);
        h = mergeRound(h, v2);
        h = mergeRound(h, v3);
        h = mergeRound(h, v4);
    } else {
        h = seed + Prime5;
    }
    h += quint64(data.size());
    for (; end - p >= 8; p += 8) {
        h ^= xxhRound(0, read64(p));
        h = rotl(h, 27) * Prime1 + Prime4;
    }
    if (end - p >= 4) {
        h ^= read32(p) * Prime1;
        h = rotl(h, 23) * Prime2 + Prime3;
        p += 4;
    }
    for (; p < end; ++p) {
        h ^= *p * Prime5;
        h = rotl(h, 11) * Prime1;
    }
    h ^= h >> 33;
    h *= Prime2;
    h ^= h >> 29;
    h *= Prime3;
    h ^= h >> 32;
    return h;
}

QString MessageStore::storeRoot(const QString& cacheRoot) {
    return QDir::cleanPath(cacheRoot + u"/messages");
}

QString MessageStore::accountFolderName(const QString& host, quint16 port, const QString& user) {
    // Host and port hold no NUL, so the fields cannot run into each other; the user name comes last.
    QByteArray key("postern message store");
    key += '\0';
    key += host.toLower().toUtf8();
    key += '\0';
    key += QByteArray::number(port);
    key += '\0';
    key += user.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
}

MessageStore::MessageStore(const QString& cacheRoot, const QString& host, quint16 port, const QString& user)
    : m_folder(storeRoot(cacheRoot) + u'/' + accountFolderName(host, port, user)) {
    m_usable = paths::ensurePrivateDir(storeRoot(cacheRoot)) && paths::ensurePrivateDir(m_folder);
    if (m_usable) {
        m_dirFd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        m_usable = m_dirFd >= 0;
    }
    if (!m_usable) {
        qCWarning(lcUpstream) << "cannot use the message store folder" << m_folder;
        return;
    }
    load();
    touch();
}

MessageStore::~MessageStore() {
    discardStaged();
    if (m_readFd >= 0)
        ::close(m_readFd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

void MessageStore::load() {
    const QDir dir(m_folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(name);
        if (name.endsWith(TempSuffix)) {
            // What a write left when it was cut short: never a message.
            ::unlinkat(m_dirFd, native.constData(), 0);
            continue;
        }
        if (!name.endsWith(EntrySuffix))
            continue;
        // A later pack is never named as an earlier one was, even when every record of that one is gone.
        if (native.startsWith(PackPrefix)) {
            bool ok = false;
            const quint64 first =
                native.sliced(PackPrefix.size(), native.size() - PackPrefix.size() - EntrySuffix.size())
                    .toULongLong(&ok);
            if (ok)
                m_nextSequence = std::max(m_nextSequence, first + 1);
        }
        scanPack(native);
    }
    // Packs without a record in use go (all removed, or unreadable); those mostly of removed records (a crash
    // came between writing one anew and deleting the old) are written anew.
    QList<int> empty;
    QList<int> sparse;
    for (auto it = m_packs.cbegin(); it != m_packs.cend(); ++it) {
        if (it->liveCount == 0)
            empty.append(it.key());
        else if (it->liveBytes * 2 < it->length)
            sparse.append(it.key());
    }
    if (m_readKey >= 0) {
        ::close(m_readFd);
        m_readFd = -1;
        m_readKey = -1;
    }
    for (const int key : empty) {
        ::unlinkat(m_dirFd, m_packs.value(key).name.constData(), 0);
        m_packs.remove(key);
    }
    for (const int key : sparse)
        compact(key);
}

void MessageStore::scanPack(const QByteArray& name) {
    FileDescriptor file(::openat(m_dirFd, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        qCWarning(lcUpstream) << "message store: cannot read" << name << "in" << m_folder;
        return;
    }
    const int key = m_nextPackKey++;
    Pack pack{name, qint64(st.st_size), 0, 0};
    QByteArray start(MaxHeaderBytes, Qt::Uninitialized);
    qint64 pos = 0;
    while (pos < pack.length) {
        const qsizetype n = qsizetype(qMin<qint64>(MaxHeaderBytes, pack.length - pos));
        const std::optional<Header> h =
            readAt(file.fd, start.data(), n, pos) ? parseHeader(QByteArrayView(start).first(n)) : std::nullopt;
        if (!h || pos + h->length + h->size > pack.length) {
            // Where a record cannot be read, neither can its length: what follows is lost with it.
            qCWarning(lcUpstream) << "message store:" << name << "is unreadable from octet" << pos << "on";
            break;
        }
        m_nextSequence = std::max(m_nextSequence, h->sequence + 1);
        const qint64 recordBytes = h->length + h->size;
        if (!h->removed && !h->uid.isEmpty() && h->uid.size() <= MaxUidBytes) {
            const auto old = m_entries.find(h->uid);
            bool take = true;
            if (old != m_entries.end()) {
                // The same id twice: the later stored wins (the same sequence twice: a pack written anew, and
                // the first found stays).
                take = h->sequence > old->sequence;
                const Entry& loser = take ? *old : Entry{{}, h->size, h->sequence, key, pos, h->length};
                const int loserFd = loser.pack == key ? file.fd : packFd(loser.pack);
                if (loserFd >= 0)
                    markRemoved(loserFd, loser.offset);
                if (take) {
                    Pack& held = loser.pack == key ? pack : m_packs[loser.pack];
                    held.liveBytes -= loser.headerLength + loser.size;
                    --held.liveCount;
                    m_totalBytes -= loser.size;
                }
            }
            if (take) {
                m_entries.insert(h->uid, Entry{h->localUid, h->size, h->sequence, key, pos, h->length});
                pack.liveBytes += recordBytes;
                ++pack.liveCount;
                m_totalBytes += h->size;
            }
        }
        pos += recordBytes;
    }
    m_packs.insert(key, pack);
}

bool MessageStore::contains(QByteArrayView uid) const {
    return m_entries.contains(uid.toByteArray());
}

QList<StoredMessage> MessageStore::entries() const {
    QList<StoredMessage> list;
    list.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        list.append(StoredMessage{it.key(), it->localUid, it->size, it->sequence});
    std::sort(list.begin(), list.end(),
              [](const StoredMessage& a, const StoredMessage& b) { return a.sequence < b.sequence; });
    return list;
}

std::optional<StoredMessage> MessageStore::entry(QByteArrayView uid) const {
    const QByteArray key = uid.toByteArray();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return std::nullopt;
    return StoredMessage{key, it->localUid, it->size, it->sequence};
}

bool MessageStore::stage(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes) {
    if (!m_usable || uid.isEmpty() || uid.size() > MaxUidBytes || localUid.size() > MaxUidBytes)
        return false;
    const QByteArray key = uid.toByteArray();
    // Staged before: that record is removed, and this one takes its place.
    if (const auto before = m_staged.constFind(key); before != m_staged.cend()) {
        markRemoved(m_stagingFd, before->offset);
        m_staged.erase(before);
    }
    Entry entry{localUid.toByteArray(), bytes.size(), m_nextSequence++};
    if (!appendStaged(uid, localUid, bytes, entry))
        return false;
    m_staged.insert(key, entry);
    return true;
}

bool MessageStore::appendStaged(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes, Entry& entry) {
    if (m_stagingFd < 0) {
        const QByteArray base = PackPrefix.toByteArray() + QByteArray::number(entry.sequence);
        m_stagingName = base + EntrySuffix.data();
        m_stagingTemp = base + TempSuffix.data();
        m_stagingLength = 0;
        m_stagingWrittenOut = 0;
        m_stagingDropped = 0;
        constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
        m_stagingFd = ::openat(m_dirFd, m_stagingTemp.constData(), Flags, FileMode);
        if (m_stagingFd < 0 && errno == EEXIST && ::unlinkat(m_dirFd, m_stagingTemp.constData(), 0) == 0)
            m_stagingFd = ::openat(m_dirFd, m_stagingTemp.constData(), Flags, FileMode);
        if (m_stagingFd < 0) {
            qCWarning(lcUpstream) << "message store: cannot create" << m_stagingTemp << "in" << m_folder
                                  << std::strerror(errno);
            return false;
        }
        // The mode the file was created with, narrowed by the umask at most: never wider than 0600.
    }
    const QByteArray tail = headerTail(entry.sequence, bytes.size(), uid, localUid);
    QByteArray header = Magic.toByteArray();
    header += QByteArray::number(entryChecksum(tail, bytes), 16).rightJustified(16, '0');
    header += ' ';
    header += tail;
    header += '\n';
    if (!writeBoth(m_stagingFd, m_stagingLength, header, bytes)) {
        const int error = errno;
        qCWarning(lcUpstream) << "message store: cannot write" << m_stagingTemp << "in" << m_folder
                              << std::strerror(error);
        // What this record left goes; the records staged before stay as they were.
        if (m_staged.isEmpty() || ::ftruncate(m_stagingFd, off_t(m_stagingLength)) != 0)
            discardStaged();
        return false;
    }
    entry.pack = StagingPack;
    entry.offset = m_stagingLength;
    entry.headerLength = header.size();
    m_stagingLength += header.size() + bytes.size();
    // The disk starts writing what is staged while the pass goes on fetching, so the flush at the commit waits
    // only for the rest. A request, not a flush: the commit's fdatasync is still what makes the pack safe.
    if (m_stagingLength - m_stagingWrittenOut >= WriteOutBytes) {
        const qint64 before = m_stagingWrittenOut;
        ::sync_file_range(m_stagingFd, before, m_stagingLength - before, SYNC_FILE_RANGE_WRITE);
        m_stagingWrittenOut = m_stagingLength;
        // What was sent to the disk a step earlier has normally reached it by now: its pages leave the cache, and
        // the next records are written into them rather than into memory the system has not used for a while.
        dropCached(m_stagingFd, m_stagingDropped, before - m_stagingDropped, true);
        m_stagingDropped = before;
    }
    return true;
}

int MessageStore::publishStaged() {
    if (m_stagingFd < 0)
        return -1;
    // The pack must be on disk before its name makes it one; the rename needs no sync of its own: a crash that
    // loses it loses entries, and their messages are fetched again.
    const bool ok = ::fdatasync(m_stagingFd) == 0 && renameNoReplace(m_dirFd, m_stagingTemp, m_stagingName);
    if (!ok) {
        qCWarning(lcUpstream) << "message store: cannot keep" << m_stagingTemp << "in" << m_folder
                              << std::strerror(errno);
        closeStaging(true);
        return -1;
    }
    dropCached(m_stagingFd, m_stagingDropped, m_stagingLength - m_stagingDropped, false);
    const int key = m_nextPackKey++;
    m_packs.insert(key, Pack{m_stagingName, m_stagingLength, 0, 0});
    closeStaging(false);
    return key;
}

void MessageStore::closeStaging(bool unlinkFile) {
    if (m_stagingFd < 0)
        return;
    ::close(m_stagingFd);
    m_stagingFd = -1;
    if (unlinkFile)
        ::unlinkat(m_dirFd, m_stagingTemp.constData(), 0);
}

int MessageStore::commit() {
    if (m_staged.isEmpty()) {
        closeStaging(true);
        return 0;
    }
    QList<std::pair<QByteArray, Entry>> staged;
    staged.reserve(m_staged.size());
    for (auto it = m_staged.cbegin(); it != m_staged.cend(); ++it)
        staged.append({it.key(), it.value()});
    m_staged.clear();
    const int key = publishStaged();
    if (key < 0)
        return 0;
    std::sort(staged.begin(), staged.end(),
              [](const auto& a, const auto& b) { return a.second.sequence < b.second.sequence; });
    for (auto& [uid, entry] : staged) {
        entry.pack = key;
        Pack& pack = m_packs[key];
        pack.liveBytes += entry.headerLength + entry.size;
        ++pack.liveCount;
        m_totalBytes += entry.size;
        const auto old = m_entries.find(uid);
        if (old == m_entries.end()) {
            m_entries.insert(uid, entry);
            continue;
        }
        const Entry replaced = std::exchange(*old, entry);
        m_totalBytes -= replaced.size;
        releaseRecord(replaced);
    }
    return int(staged.size());
}

void MessageStore::discardStaged() {
    m_staged.clear();
    closeStaging(true);
}

bool MessageStore::put(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes) {
    if (!stage(uid, localUid, bytes))
        return false;
    const quint64 sequence = m_staged.value(uid.toByteArray()).sequence;
    commit();
    const auto it = m_entries.constFind(uid.toByteArray());
    return it != m_entries.cend() && it->sequence == sequence;
}

int MessageStore::packFd(int packKey) {
    if (packKey == m_readKey)
        return m_readFd;
    const auto pack = m_packs.constFind(packKey);
    if (pack == m_packs.cend())
        return -1;
    const int fd = ::openat(m_dirFd, pack->name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (m_readFd >= 0)
        ::close(m_readFd);
    m_readFd = fd;
    m_readKey = packKey;
    return fd;
}

std::optional<QByteArray> MessageStore::read(QByteArrayView uid) {
    const QByteArray key = uid.toByteArray();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return std::nullopt;

    // Header and message in one read; then the header must be the entry's, and the bytes its checksum's.
    QByteArray header;
    QByteArray bytes;
    const int fd = packFd(it->pack);
    if (fd < 0 || !readRecord(fd, it->offset, it->headerLength, it->size, header, bytes)) {
        dropEntry(uid, "unreadable or cut short");
        return std::nullopt;
    }
    dropCached(fd, it->offset, it->headerLength + it->size, false);
    const std::optional<Header> h = parseHeader(header);
    if (!h || h->removed || h->length != header.size() || h->uid != key || h->localUid != it->localUid ||
        h->size != it->size) {
        dropEntry(uid, "unreadable or changed");
        return std::nullopt;
    }
    if (entryChecksum(h->tail, bytes) != h->checksum) {
        dropEntry(uid, "checksum mismatch");
        return std::nullopt;
    }
    return bytes;
}

void MessageStore::dropEntry(QByteArrayView uid, const char* why) {
    qCWarning(lcUpstream) << "message store: dropping a damaged entry," << why << entryBaseName(uid);
    remove(uid);
}

bool MessageStore::markRemoved(int fd, qint64 offset) {
    if (fd < 0)
        return false;
    const ssize_t n = ::pwrite(fd, RemovedMagic.data(), size_t(RemovedMagic.size()), off_t(offset));
    if (n == ssize_t(RemovedMagic.size()))
        return true;
    qCWarning(lcUpstream) << "message store: cannot mark a record as removed in" << m_folder << std::strerror(errno);
    return false;
}

void MessageStore::releaseRecord(const Entry& entry) {
    const auto pack = m_packs.find(entry.pack);
    if (pack == m_packs.end())
        return;
    markRemoved(packFd(entry.pack), entry.offset);
    pack->liveBytes -= entry.headerLength + entry.size;
    --pack->liveCount;
    if (pack->liveCount > 0) {
        if (pack->liveBytes * 2 < pack->length)
            compact(entry.pack);
        return;
    }
    if (entry.pack == m_readKey) {
        ::close(m_readFd);
        m_readFd = -1;
        m_readKey = -1;
    }
    if (::unlinkat(m_dirFd, pack->name.constData(), 0) != 0 && errno != ENOENT)
        qCWarning(lcUpstream) << "message store: cannot remove" << pack->name << "in" << m_folder
                              << std::strerror(errno);
    m_packs.erase(pack);
}

// Writes the pack's live records to a new pack, as they are (a damaged one stays damaged and is caught when read),
// flushes it, names it, and then deletes the old one. Until then the old pack serves, and a crash in between leaves
// the records twice with the same sequence, which opening tells apart.
void MessageStore::compact(int packKey) {
    const auto pack = m_packs.constFind(packKey);
    if (pack == m_packs.cend())
        return;
    const QByteArray oldName = pack->name;
    QList<std::pair<qint64, QByteArray>> live; // offset, uid
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->pack == packKey)
            live.append({it->offset, it.key()});
    }
    std::sort(live.begin(), live.end());
    const int from = packFd(packKey);
    if (from < 0)
        return;
    const QByteArray base = PackPrefix.toByteArray() + QByteArray::number(m_nextSequence++);
    const QByteArray name = base + EntrySuffix.data();
    const QByteArray temp = base + TempSuffix.data();
    FileDescriptor to(
        ::openat(m_dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, FileMode));
    bool ok = to.fd >= 0;
    QHash<QByteArray, qint64> newOffsets;
    qint64 length = 0;
    QByteArray buffer;
    for (qsizetype i = 0; ok && i < live.size(); ++i) {
        const Entry& e = m_entries[live[i].second];
        const qint64 recordBytes = e.headerLength + e.size;
        newOffsets.insert(live[i].second, length);
        for (qint64 done = 0; ok && done < recordBytes;) {
            const qsizetype chunk = qsizetype(qMin<qint64>(recordBytes - done, 256 * 1024));
            buffer.resize(chunk);
            ok = readAt(from, buffer.data(), chunk, e.offset + done) &&
                 writeBoth(to.fd, length + done, buffer, QByteArrayView());
            done += chunk;
        }
        length += recordBytes;
    }
    ok = ok && ::fdatasync(to.fd) == 0 && renameNoReplace(m_dirFd, temp, name);
    if (!ok) {
        qCWarning(lcUpstream) << "message store: cannot write" << oldName << "anew in" << m_folder
                              << std::strerror(errno);
        ::unlinkat(m_dirFd, temp.constData(), 0);
        return;
    }
    const int key = m_nextPackKey++;
    Pack fresh{name, length, length, int(live.size())};
    for (const auto& [offset, uid] : std::as_const(live)) {
        Entry& e = m_entries[uid];
        e.pack = key;
        e.offset = newOffsets.value(uid);
    }
    m_packs.insert(key, fresh);
    if (m_readKey == packKey) {
        ::close(m_readFd);
        m_readFd = -1;
        m_readKey = -1;
    }
    ::unlinkat(m_dirFd, oldName.constData(), 0);
    m_packs.remove(packKey);
}

bool MessageStore::remove(QByteArrayView uid) {
    const QByteArray key = uid.toByteArray();
    if (const auto staged = m_staged.constFind(key); staged != m_staged.cend()) {
        markRemoved(m_stagingFd, staged->offset);
        m_staged.erase(staged);
    }
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    const Entry gone = *it;
    m_entries.erase(it);
    m_totalBytes -= gone.size;
    releaseRecord(gone);
    return true;
}

int MessageStore::retainOnly(const QSet<QByteArray>& hostUids) {
    QByteArrayList gone;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!hostUids.contains(it.key()))
            gone.append(it.key());
    }
    for (const QByteArray& uid : gone)
        remove(uid);
    return int(gone.size());
}

int MessageStore::enforceCap(qint64 maxBytes, const QList<QByteArray>& hostOrder) {
    if (m_totalBytes <= maxBytes)
        return 0;
    QHash<QByteArray, qsizetype> position;
    for (qsizetype i = 0; i < hostOrder.size(); ++i)
        position.insert(hostOrder[i], i);
    struct Candidate {
        qsizetype position; // -1: not listed by the host
        quint64 sequence;
        QByteArray uid;
    };
    QList<Candidate> order;
    order.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        order.append(Candidate{position.value(it.key(), -1), it->sequence, it.key()});
    std::sort(order.begin(), order.end(), [](const Candidate& a, const Candidate& b) {
        return a.position != b.position ? a.position < b.position : a.sequence < b.sequence;
    });
    int removed = 0;
    for (const Candidate& c : order) {
        if (m_totalBytes <= maxBytes)
            break;
        remove(c.uid);
        ++removed;
    }
    return removed;
}

void MessageStore::touch() {
    if (m_usable && ::utimensat(AT_FDCWD, QFile::encodeName(m_folder).constData(), nullptr, 0) != 0)
        qCWarning(lcUpstream) << "message store: cannot mark" << m_folder << "as used" << std::strerror(errno);
}

QDateTime MessageStore::lastUsed() const {
    return modificationTime(m_folder);
}

int MessageStore::sweep(const QString& cacheRoot, int maxAgeDays, const QDateTime& now) {
    const QDir dir(storeRoot(cacheRoot));
    if (!dir.exists())
        return 0;
    int removed = 0;
    // NoSymLinks: a link is never followed into a folder that is not the store's own.
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (name.size() != 64 || !isLowerHex(name))
            continue;
        const QString path = dir.filePath(name);
        const QDateTime used = modificationTime(path);
        if (!used.isValid() || used.addDays(maxAgeDays) > now)
            continue;
        if (QDir(path).removeRecursively())
            ++removed;
        else
            qCWarning(lcUpstream) << "message store: cannot remove the unused folder" << path;
    }
    return removed;
}

} // namespace postern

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
constexpr QLatin1StringView EntrySuffix(".msg");
constexpr QLatin1StringView TempSuffix(".tmp");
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

// Writes all of both parts, as one call where the system takes it whole.
bool writeBoth(int fd, QByteArrayView first, QByteArrayView second) {
    while (!first.isEmpty() || !second.isEmpty()) {
        std::array<iovec, 2> parts{};
        int count = 0;
        for (const QByteArrayView part : {first, second}) {
            if (!part.isEmpty())
                parts.at(count++) = iovec{const_cast<char*>(part.data()), size_t(part.size())};
        }
        const ssize_t n = ::writev(fd, parts.data(), count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        const qsizetype fromFirst = qMin<qsizetype>(n, first.size());
        first = first.sliced(fromFirst);
        second = second.sliced(qMin<qsizetype>(n - fromFirst, second.size()));
    }
    return true;
}

// Reads up to size bytes; fewer only at the end of the file. -1 on an error.
qsizetype readUpTo(int fd, char* data, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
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

// The header at the start of an entry file, from the first bytes read from it.
std::optional<Header> parseHeader(QByteArrayView start) {
    const qsizetype end = start.indexOf('\n');
    if (end < 0 || !start.startsWith(Magic))
        return std::nullopt;
    const QByteArray line = start.first(end).sliced(Magic.size()).toByteArray();
    const QByteArrayList fields = line.split(' ');
    // checksum, sequence, size, uid, local uid
    if (fields.size() != 5 || fields[0].size() != 16 || !isHex(fields[0]) || fields[3].isEmpty() || !isHex(fields[3]) ||
        fields[3].size() % 2 != 0 || !isHex(fields[4]) || fields[4].size() % 2 != 0)
        return std::nullopt;
    Header h;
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

// Opens an entry file (name, in the folder dirFd) for reading and reads its header; the descriptor stays open
// after it.
std::optional<Header> openEntry(int dirFd, const QByteArray& name, FileDescriptor& file, struct stat& st,
                                QByteArray& start) {
    file.fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    start.resize(MaxHeaderBytes);
    const qsizetype n = readUpTo(file.fd, start.data(), start.size());
    if (n < 0)
        return std::nullopt;
    start.truncate(n);
    std::optional<Header> h = parseHeader(start);
    // The file's length is checked here already, so that a truncated entry is not even listed.
    if (h && st.st_size != h->length + h->size)
        return std::nullopt;
    return h;
}

// Reads a whole entry file whose message is expected to be size octets long: the header into header, the message
// straight into bytes, in one call. False when the file is not that long or cannot be read; the header is not
// checked here.
bool readEntry(int dirFd, const QByteArray& name, qint64 size, QByteArray& header, QByteArray& bytes) {
    FileDescriptor file(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const qint64 headerLength = qint64(st.st_size) - size;
    if (headerLength <= Magic.size() || headerLength > MaxHeaderBytes)
        return false;
    header.resize(qsizetype(headerLength));
    bytes.resize(qsizetype(size));
    qsizetype done = 0;
    while (done < st.st_size) {
        iovec parts[2];
        int count = 0;
        if (done < headerLength)
            parts[count++] = iovec{header.data() + done, size_t(headerLength - done)};
        const qsizetype inBody = qMax<qsizetype>(done - headerLength, 0);
        parts[count++] = iovec{bytes.data() + inBody, size_t(size - inBody)};
        const ssize_t n = ::readv(file.fd, parts, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The modification time of a folder, or an invalid time when there is none.
QDateTime modificationTime(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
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
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

QByteArray MessageStore::entryFileName(QByteArrayView name) {
    return name.toByteArray() + EntrySuffix.data();
}

QByteArray MessageStore::tempFileName(QByteArrayView name) {
    return name.toByteArray() + TempSuffix.data();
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
        FileDescriptor file(-1);
        struct stat st {};
        QByteArray start;
        const std::optional<Header> h = openEntry(m_dirFd, native, file, st, start);
        const QByteArray base = h ? entryBaseName(h->uid) : QByteArray();
        if (!h || h->uid.size() > MaxUidBytes || native != entryFileName(base)) {
            qCWarning(lcUpstream) << "message store: removing an unreadable entry" << name;
            ::unlinkat(m_dirFd, native.constData(), 0);
            continue;
        }
        m_entries.insert(h->uid, Entry{h->localUid, h->size, h->sequence, base});
        m_totalBytes += h->size;
        m_nextSequence = std::max(m_nextSequence, h->sequence + 1);
    }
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
    const bool stagedBefore = m_staged.remove(key); // its temporary file is written anew below
    const quint64 sequence = m_nextSequence++;
    const QByteArray tail = headerTail(sequence, bytes.size(), uid, localUid);
    QByteArray header = Magic.toByteArray();
    header += QByteArray::number(entryChecksum(tail, bytes), 16).rightJustified(16, '0');
    header += ' ';
    header += tail;
    header += '\n';

    const QByteArray base = entryBaseName(uid);
    const QByteArray temp = tempFileName(base);
    // A temporary is there only when this id was staged before (those of a crash went when the store was opened).
    if (stagedBefore)
        ::unlinkat(m_dirFd, temp.constData(), 0);
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::openat(m_dirFd, temp.constData(), Flags, FileMode);
    if (fd < 0 && errno == EEXIST && ::unlinkat(m_dirFd, temp.constData(), 0) == 0)
        fd = ::openat(m_dirFd, temp.constData(), Flags, FileMode);
    if (fd < 0) {
        qCWarning(lcUpstream) << "message store: cannot create" << temp << "in" << m_folder << std::strerror(errno);
        return false;
    }
    // The mode the file was created with, narrowed by the umask at most: never wider than 0600.
    bool ok = writeBoth(fd, header, bytes);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        qCWarning(lcUpstream) << "message store: cannot write" << temp << "in" << m_folder << std::strerror(error);
        ::unlinkat(m_dirFd, temp.constData(), 0);
        return false;
    }
    m_staged.insert(key, Entry{localUid.toByteArray(), bytes.size(), sequence, base});
    return true;
}

int MessageStore::commit() {
    if (m_staged.isEmpty())
        return 0;
    // Every staged file must be on disk before a rename makes it an entry. One sync of the file system costs
    // about what one fsync does, where an fsync for each file costs milliseconds per message. The renames need
    // no sync of their own: a crash that loses one loses an entry, and the message is fetched again.
    const bool synced = ::syncfs(m_dirFd) == 0;
    QList<std::pair<QByteArray, Entry>> staged;
    staged.reserve(m_staged.size());
    for (auto it = m_staged.cbegin(); it != m_staged.cend(); ++it)
        staged.append({it.key(), it.value()});
    m_staged.clear();
    std::sort(staged.begin(), staged.end(),
              [](const auto& a, const auto& b) { return a.second.sequence < b.second.sequence; });

    int added = 0;
    for (const auto& [uid, entry] : staged) {
        const QByteArray temp = tempFileName(entry.name);
        bool ok = synced;
        if (!ok) {
            FileDescriptor file(::openat(m_dirFd, temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            ok = file.fd >= 0 && ::fdatasync(file.fd) == 0;
        }
        ok = ok && ::renameat(m_dirFd, temp.constData(), m_dirFd, entryFileName(entry.name).constData()) == 0;
        if (!ok) {
            qCWarning(lcUpstream) << "message store: cannot keep" << temp << "in" << m_folder << std::strerror(errno);
            ::unlinkat(m_dirFd, temp.constData(), 0);
            continue;
        }
        if (const auto old = m_entries.constFind(uid); old != m_entries.cend())
            m_totalBytes -= old->size;
        m_entries.insert(uid, entry);
        m_totalBytes += entry.size;
        ++added;
    }
    return added;
}

void MessageStore::discardStaged() {
    for (auto it = m_staged.cbegin(); it != m_staged.cend(); ++it)
        ::unlinkat(m_dirFd, tempFileName(it->name).constData(), 0);
    m_staged.clear();
}

bool MessageStore::put(QByteArrayView uid, QByteArrayView localUid, QByteArrayView bytes) {
    if (!stage(uid, localUid, bytes))
        return false;
    const quint64 sequence = m_staged.value(uid.toByteArray()).sequence;
    commit();
    const auto it = m_entries.constFind(uid.toByteArray());
    return it != m_entries.cend() && it->sequence == sequence;
}

std::optional<QByteArray> MessageStore::read(QByteArrayView uid) {
    const QByteArray key = uid.toByteArray();
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return std::nullopt;

    // Header and message in one read; then the header must be the entry's, and the bytes its checksum's.
    QByteArray header;
    QByteArray bytes;
    if (!readEntry(m_dirFd, entryFileName(it->name), it->size, header, bytes)) {
        dropEntry(uid, "unreadable or cut short");
        return std::nullopt;
    }
    const std::optional<Header> h = parseHeader(header);
    if (!h || h->length != header.size() || h->uid != key || h->localUid != it->localUid || h->size != it->size) {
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

bool MessageStore::remove(QByteArrayView uid) {
    const QByteArray key = uid.toByteArray();
    if (const auto staged = m_staged.constFind(key); staged != m_staged.cend()) {
        ::unlinkat(m_dirFd, tempFileName(staged->name).constData(), 0);
        m_staged.erase(staged);
    }
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    const QByteArray name = entryFileName(it->name);
    if (::unlinkat(m_dirFd, name.constData(), 0) != 0 && errno != ENOENT)
        qCWarning(lcUpstream) << "message store: cannot remove" << name << "in" << m_folder << std::strerror(errno);
    m_totalBytes -= it->size;
    m_entries.erase(it);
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

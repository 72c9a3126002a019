#include "pop3_upstream/message_store.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

using namespace postern;
using namespace Qt::StringLiterals;

namespace {

constexpr quint16 Port = 110;

int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool setModificationTime(const QString& path, const QDateTime& when) {
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Every name in a folder, hidden ones too.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray readWhole(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeWhole(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

QByteArrayList uidsOf(const QList<StoredMessage>& entries) {
    QByteArrayList uids;
    for (const StoredMessage& e : entries)
        uids.append(e.uid);
    return uids;
}

// Holds the size of files this process may write to `limit` bytes, as a full disk would, for its lifetime.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

enum class Damage { MiddleByte, LastByte, LocalUidInHeader, CutShort, ByteInserted, Emptied };

} // namespace

class TestMessageStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void checksumIsXxh64_data();
    void checksumIsXxh64();
    void roundTripIsByteExact_data();
    void roundTripIsByteExact();
    void replacingAnEntryKeepsOneAndMakesItNewest();
    void damagedEntryIsDroppedNeverServed_data();
    void damagedEntryIsDroppedNeverServed();
    void crashBeforeCommitLeavesOnlyTemporaries();
    void stagedMessagesBecomeEntriesOnlyAtCommit();
    void failedWriteLeavesTheOldEntryWhole();
    void failedRenameServesTheCheckAndLeavesNothing();
    void messagesOfOneCommitShareAFile();
    void recordsFoundTwiceCountOnce();
    void filesOfTheEarlierLayoutAreRead();
    void foldersAndFilesArePrivate();
    void accountFolderNames_data();
    void accountFolderNames();
    void accountsDoNotShareEntries();
    void retainOnlyKeepsWhatTheHostLists();
    void capEvictsOldestFirst_data();
    void capEvictsOldestFirst();
    void storingOrderSurvivesReopening();
    void sweepRemovesFoldersUnusedFor30Days();
    void openingCountsAsUse();
    void unusableFolderKeepsNothing();

private:
    std::unique_ptr<MessageStore> open(const QString& user = u"alice"_s, quint16 port = Port) const {
        return std::make_unique<MessageStore>(m_root, u"pop.example"_s, port, user);
    }
    QString root() const { return m_root; }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

void TestMessageStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path() + u"/KorvaMAIL";
}

void TestMessageStore::cleanup() {
    m_dir.reset();
}

// Reference values from the xxHash project's own tool (xxhsum -H1); the lengths reach every branch: the tail
// bytes, the 4-byte and 8-byte steps and the 32-byte stripes.
void TestMessageStore::checksumIsXxh64_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("empty") << QByteArray() << quint64(0xef46db3751d8e999ULL);
    QTest::newRow("1") << "a"_ba << quint64(0xd24ec4f1a98c6e5bULL);
    QTest::newRow("3") << "abc"_ba << quint64(0x44bc2cf5ad770999ULL);
    QTest::newRow("4") << "abcd"_ba << quint64(0xde0327b0d25d92ccULL);
    QTest::newRow("7") << "message"_ba << quint64(0x989770bc6fc4aa4dULL);
    QTest::newRow("8") << "12345678"_ba << quint64(0xd2d02f08cf7cfd4aULL);
    QTest::newRow("32") << "The quick brown fox jumps over t"_ba << quint64(0xe2bbc9136629a4eeULL);
    QTest::newRow("43") << "The quick brown fox jumps over the lazy dog"_ba << quint64(0x0b242d361fda71bcULL);
    QByteArray all;
    for (int i = 0; i < 4 * 256; ++i)
        all += char(i % 256);
    QTest::newRow("1024 bytes 0..255") << all << quint64(0x6f3914f18fe4df57ULL);
}

void TestMessageStore::checksumIsXxh64() {
    QFETCH(QByteArray, data);
    QFETCH(quint64, expected);
    QCOMPARE(MessageStore::checksum(data), expected);
    QVERIFY(MessageStore::checksum(data, 1) != expected); // the seed counts
}

void TestMessageStore::roundTripIsByteExact_data() {
    QTest::addColumn<QByteArray>("uid");
    QTest::addColumn<QByteArray>("localUid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lines with CR LF") << "UID87-1797193308"_ba
                                      << "0a1b2c"_ba
                                      << "Subject: hi\r\nFrom: a@example.org\r\n\r\nbody\r\n"_ba;
    // Unstuffed: a line that is a lone dot, or starts with one, is kept as the host meant it.
    QTest::newRow("lines starting with a dot") << "1"_ba
                                               << "x"_ba
                                               << "Subject: dots\r\n\r\n.\r\n..\r\n.hidden\r\n"_ba;
    QTest::newRow("bare LF and CR, no line end at the close") << "2"_ba
                                                              << "y"_ba
                                                              << "a\nb\rc\r\r\n\n."_ba;
    QTest::newRow("every byte value") << "3"_ba
                                      << "z"_ba << randomBytes(70000, 3);
    QTest::newRow("looks like an entry header") << "4"_ba
                                                << "w"_ba
                                                << "postern-message 1 0000000000000000 1 2 34 35\n\r\n"_ba;
    QTest::newRow("empty message") << "5"_ba
                                   << ""_ba << QByteArray();
    QTest::newRow("5 MB") << "big"_ba
                          << "v"_ba << randomBytes(5 * 1024 * 1024, 5);
    // An id is never a path: it cannot reach outside the account's folder.
    QTest::newRow("id with path characters") << "../../../x/.."_ba
                                             << "u"_ba
                                             << "m\r\n"_ba;
    QTest::newRow("id of 70 characters") << QByteArray(70, '~') << QByteArray(70, '!') << "m\r\n"_ba;
}

void TestMessageStore::roundTripIsByteExact() {
    QFETCH(QByteArray, uid);
    QFETCH(QByteArray, localUid);
    QFETCH(QByteArray, bytes);
    {
        auto store = open();
        QVERIFY(store->isUsable());
        QVERIFY(!store->contains(uid));
        QVERIFY(!store->read(uid));
        QVERIFY(store->put(uid, localUid, bytes));
        QVERIFY(store->contains(uid));
        QCOMPARE(store->entry(uid)->localUid, localUid);
        QCOMPARE(store->entry(uid)->size, qint64(bytes.size()));
        QCOMPARE(store->totalBytes(), qint64(bytes.size()));
        const std::optional<QByteArray> back = store->read(uid);
        QVERIFY(back);
        QVERIFY(*back == bytes);
        QVERIFY(store->read(uid)); // reading does not use an entry up
    }
    // As found at the next check.
    auto store = open();
    QCOMPARE(store->count(), 1);
    const StoredMessage e = store->entries().constFirst();
    QCOMPARE(e.uid, uid);
    QCOMPARE(e.localUid, localUid);
    QCOMPARE(e.size, qint64(bytes.size()));
    const std::optional<QByteArray> back = store->read(uid);
    QVERIFY(back);
    QVERIFY(*back == bytes);
    // Nothing but the one entry file, inside the account's folder; nothing beside the account folder.
    QCOMPARE(namesIn(store->folder()).size(), 1);
    QVERIFY(namesIn(store->folder()).constFirst().endsWith(u".msg"));
    QCOMPARE(namesIn(MessageStore::storeRoot(root())), QStringList{QDir(store->folder()).dirName()});
}

void TestMessageStore::replacingAnEntryKeepsOneAndMakesItNewest() {
    auto store = open();
    QVERIFY(store->put("a", "la", "first\r\n"));
    QVERIFY(store->put("b", "lb", "other\r\n"));
    QVERIFY(store->put("a", "la2", "second, longer\r\n"));
    QCOMPARE(store->count(), 2);
    QCOMPARE(store->totalBytes(), qint64(7 + 16));
    QCOMPARE(*store->read("a"), "second, longer\r\n"_ba);
    QCOMPARE(store->entry("a")->localUid, "la2"_ba);
    QCOMPARE(uidsOf(store->entries()), (QByteArrayList{"b", "a"}));
    QCOMPARE(namesIn(store->folder()).size(), 2);
}

void TestMessageStore::damagedEntryIsDroppedNeverServed_data() {
    QTest::addColumn<int>("damage");
    QTest::addColumn<bool>("whileOpen"); // damaged while the store is open, or before it is opened
    const std::pair<const char*, Damage> damages[] = {
        {"a byte in the middle", Damage::MiddleByte},
        {"the last byte", Damage::LastByte},
        {"the local unique-id in the header", Damage::LocalUidInHeader},
        {"one byte short", Damage::CutShort},
        {"a byte inserted in the message", Damage::ByteInserted},
        {"emptied", Damage::Emptied},
    };
    for (const auto& [name, damage] : damages) {
        QTest::addRow("%s, while open", name) << int(damage) << true;
        QTest::addRow("%s, before opening", name) << int(damage) << false;
    }
}

void TestMessageStore::damagedEntryIsDroppedNeverServed() {
    QFETCH(int, damage);
    QFETCH(bool, whileOpen);
    const QByteArray message = randomBytes(100000, 7) + "\r\n.line\r\n";
    const QByteArray neighbour = "Subject: fine\r\n\r\nstill here\r\n";
    auto store = open();
    QVERIFY(store->put("victim", "0123456789abcdef", message));
    const QStringList files = namesIn(store->folder());
    QCOMPARE(files.size(), 1);
    const QString victimFile = store->folder() + u'/' + files.constFirst();
    QVERIFY(store->put("neighbour", "n", neighbour));

    QByteArray bytes = readWhole(victimFile);
    const qsizetype lineEnd = bytes.indexOf('\n');
    switch (Damage(damage)) {
    case Damage::MiddleByte:
        bytes[lineEnd + 1 + message.size() / 2] ^= 0x20;
        break;
    case Damage::LastByte:
        bytes[bytes.size() - 1] ^= 0x01;
        break;
    case Damage::LocalUidInHeader: {
        // The header line ends with the local unique-id in hex; a different digit is still a well-formed header.
        char& digit = bytes[lineEnd - 1];
        digit = digit == '0' ? '1' : '0';
        break;
    }
    case Damage::CutShort:
        bytes.chop(1);
        break;
    case Damage::ByteInserted:
        bytes.insert(lineEnd + 1 + 1000, 'x');
        break;
    case Damage::Emptied:
        bytes.clear();
        break;
    }
    QVERIFY(writeWhole(victimFile, bytes));

    if (!whileOpen)
        store = open();
    QVERIFY(!store->read("victim"));
    QVERIFY(!store->contains("victim"));
    QVERIFY(!QFileInfo::exists(victimFile));
    QCOMPARE(store->totalBytes(), qint64(neighbour.size()));
    QCOMPARE(*store->read("neighbour"), neighbour);
    QCOMPARE(uidsOf(open()->entries()), QByteArrayList{"neighbour"});
}

// A process that dies after staging (here: killed before it commits) leaves its messages under temporary names
// only, and one that dies in the middle of writing leaves part of one. Neither is ever taken for an entry, the
// entry a staged message was to replace stays as it was, and the temporaries go when the store is next opened.
void TestMessageStore::crashBeforeCommitLeavesOnlyTemporaries() {
    const QByteArray old = "Subject: old\r\n\r\nkept\r\n";
    QString folder;
    {
        auto store = open();
        QVERIFY(store->put("old", "lo", old));
        folder = store->folder();
    }
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        MessageStore store(root(), u"pop.example"_s, Port, u"alice"_s);
        const bool staged = store.stage("new1", "l1", randomBytes(50000, 1)) && store.stage("new2", "l2", "m\r\n") &&
                            store.stage("old", "lo2", "Subject: replaced\r\n");
        ::kill(::getpid(), staged ? SIGKILL : SIGTERM);
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL); // it staged all three and was killed
    const QStringList left = namesIn(folder);
    QCOMPARE(left.filter(u".tmp"_s).size(), 1); // the three share one
    QCOMPARE(left.filter(u".msg"_s).size(), 1);
    const QString halfWritten = folder + u"/0123456789abcdef0123456789abcdef.tmp";
    QVERIFY(writeWhole(halfWritten, readWhole(folder + u'/' + left.filter(u".msg"_s).constFirst()).left(20)));

    auto store = open();
    QCOMPARE(uidsOf(store->entries()), QByteArrayList{"old"});
    QCOMPARE(store->entry("old")->localUid, "lo"_ba);
    QCOMPARE(*store->read("old"), old);
    QVERIFY(!store->contains("new1") && !store->contains("new2"));
    QCOMPARE(namesIn(folder), left.filter(u".msg"_s));
}

void TestMessageStore::stagedMessagesBecomeEntriesOnlyAtCommit() {
    const QByteArray a = randomBytes(30000, 21);
    const QByteArray b = "Subject: b\r\n\r\n.\r\n";
    auto store = open();
    QVERIFY(store->put("kept", "lk", "k\r\n"));
    QVERIFY(store->stage("a", "la", "first version"));
    QVERIFY(store->stage("b", "lb", b));
    QVERIFY(store->stage("a", "la2", a)); // staged again: the later bytes count
    QVERIFY(store->stage("gone", "lg", "dropped before commit"));
    QVERIFY(store->remove("gone") == false); // no entry, but nothing staged stays either
    QCOMPARE(store->stagedCount(), 2);
    QVERIFY(!store->contains("a") && !store->read("a"));
    QCOMPARE(store->count(), 1);

    QCOMPARE(store->commit(), 2);
    QCOMPARE(store->stagedCount(), 0);
    QCOMPARE(uidsOf(store->entries()), (QByteArrayList{"kept", "b", "a"}));
    QCOMPARE(*store->read("a"), a);
    QCOMPARE(store->entry("a")->localUid, "la2"_ba);
    QCOMPARE(*store->read("b"), b);
    QCOMPARE(store->totalBytes(), qint64(3 + a.size() + b.size()));
    QCOMPARE(namesIn(store->folder()).filter(u".tmp"_s), QStringList());
    QCOMPARE(store->commit(), 0);

    // What is staged and not committed goes with the store, or when discarded.
    QVERIFY(store->stage("c", "lc", "c\r\n"));
    store->discardStaged();
    QVERIFY(store->stage("d", "ld", "d\r\n"));
    const QString folder = store->folder();
    store.reset();
    QCOMPARE(namesIn(folder).size(), 2); // "kept", and "a" and "b" together
    QCOMPARE(uidsOf(open()->entries()), (QByteArrayList{"kept", "b", "a"}));
}

// A write that fails part way (here: the file size limit a full disk would impose) leaves the entry as it was.
void TestMessageStore::failedWriteLeavesTheOldEntryWhole() {
    const QByteArray old = "Subject: v1\r\n\r\nfirst fetch\r\n";
    auto store = open();
    QVERIFY(store->put("m", "l1", old));
    QVERIFY(store->put("other", "l2", "x\r\n"));
    const QStringList before = namesIn(store->folder());
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        QVERIFY(!store->put("m", "l3", randomBytes(64 * 1024, 11)));
        QVERIFY(!store->put("new", "l4", randomBytes(64 * 1024, 12)));
        QVERIFY(!store->stage("staged", "l5", randomBytes(64 * 1024, 13)));
    }
    QCOMPARE(store->stagedCount(), 0);
    QCOMPARE(store->commit(), 0);
    QCOMPARE(namesIn(store->folder()), before);
    QVERIFY(!store->contains("new"));
    QCOMPARE(store->entry("m")->localUid, "l1"_ba);
    QCOMPARE(*store->read("m"), old);
    QCOMPARE(store->totalBytes(), qint64(old.size() + 3));
    QCOMPARE(uidsOf(open()->entries()), (QByteArrayList{"m", "other"}));
}

// When the rename cannot be made (here: a folder stands under the name the next file would get), nothing is renamed
// over what stands there and no temporary stays behind; the messages of that commit are still served in their check
// from the pack's descriptor, and the next check fetches them again.
void TestMessageStore::failedRenameServesTheCheckAndLeavesNothing() {
    auto store = open();
    QVERIFY(store->put("probe", "p", "x\r\n"));
    QCOMPARE(namesIn(store->folder()), QStringList{u"pack-1.msg"_s});
    QVERIFY(store->remove("probe"));
    const QString blocker = store->folder() + u"/pack-2.msg"_s;
    QVERIFY(QDir().mkdir(blocker));
    QVERIFY(writeWhole(blocker + u"/inside", "keeps the folder from being replaced"));

    const QByteArray big = randomBytes(3 * 1024 * 1024, 5);
    QVERIFY(store->stage("probe", "p", "y\r\n"));
    QVERIFY(store->stage("big", "b", big));
    QCOMPARE(store->commit(), 0);
    QCOMPARE(store->read("probe"), std::optional<QByteArray>("y\r\n"));
    QCOMPARE(store->read("big"), std::optional<QByteArray>(big));
    QCOMPARE(namesIn(store->folder()), QStringList{u"pack-2.msg"_s});
    QVERIFY(QFileInfo(blocker).isDir());

    QVERIFY(store->beginCheck());
    QVERIFY(!store->contains("probe"));
    QVERIFY(!store->contains("big"));
}

// The messages of one commit share a file. Removing some of them leaves the rest readable there, across reopening;
// once more than half of the file is removed records it is written anew with the rest, and the last removal takes
// the file away.
void TestMessageStore::messagesOfOneCommitShareAFile() {
    QList<QByteArray> bodies;
    for (int i = 0; i < 6; ++i)
        bodies.append(randomBytes(10000 + i, quint32(40 + i)) + "\r\n");
    const auto uidOf = [](int i) { return QByteArray(QByteArray("m") + QByteArray::number(i)); };
    auto store = open();
    QVERIFY(store->put("alone", "la", "before\r\n"));
    for (int i = 0; i < 6; ++i)
        QVERIFY(store->stage(uidOf(i), QByteArray("l" + uidOf(i)), bodies[i]));
    QCOMPARE(store->commit(), 6);
    const QString folder = store->folder();
    QCOMPARE(namesIn(folder), (QStringList{u"pack-1.msg"_s, u"pack-2.msg"_s}));
    const qint64 packSize = QFileInfo(folder + u"/pack-2.msg"_s).size();

    // Two of six removed: the file stays as it is, the others are read from it, also after reopening.
    QVERIFY(store->remove(uidOf(1)));
    QVERIFY(store->remove(uidOf(4)));
    QCOMPARE(QFileInfo(folder + u"/pack-2.msg"_s).size(), packSize);
    store = open();
    QCOMPARE(uidsOf(store->entries()), (QByteArrayList{"alone", "m0", "m2", "m3", "m5"}));
    for (const int i : {0, 2, 3, 5})
        QCOMPARE(*store->read(uidOf(i)), bodies[i]);

    // A third and a fourth: most of the file is removed records, so the rest moves to a new one.
    QVERIFY(store->remove(uidOf(0)));
    QVERIFY(store->remove(uidOf(5)));
    const QStringList names = namesIn(folder);
    QCOMPARE(names.size(), 2);
    QVERIFY(!names.contains(u"pack-2.msg"_s));
    QVERIFY(QFileInfo(folder + u'/' + names.constLast()).size() < packSize / 2);
    QCOMPARE(*store->read(uidOf(2)), bodies[2]);
    QCOMPARE(*store->read(uidOf(3)), bodies[3]);
    store = open();
    QCOMPARE(uidsOf(store->entries()), (QByteArrayList{"alone", "m2", "m3"}));
    QCOMPARE(store->totalBytes(), qint64(8 + bodies[2].size() + bodies[3].size()));
    QCOMPARE(*store->read(uidOf(3)), bodies[3]);

    QCOMPARE(store->retainOnly({"alone"}), 2);
    QCOMPARE(namesIn(folder), QStringList{u"pack-1.msg"_s});
}

// A crash after a file was written anew and before the old one went leaves each record twice: opening keeps one of
// each, serves the right bytes and tidies up; a later store never reuses a file's name.
void TestMessageStore::recordsFoundTwiceCountOnce() {
    const QByteArray a = randomBytes(5000, 51);
    const QByteArray b = randomBytes(7000, 52);
    QString folder;
    {
        auto store = open();
        QVERIFY(store->stage("a", "la", a));
        QVERIFY(store->stage("b", "lb", b));
        QCOMPARE(store->commit(), 2);
        folder = store->folder();
    }
    QVERIFY(QFile::copy(folder + u"/pack-1.msg"_s, folder + u"/pack-9.msg"_s));
    auto store = open();
    QCOMPARE(uidsOf(store->entries()), (QByteArrayList{"a", "b"}));
    QCOMPARE(store->totalBytes(), qint64(a.size() + b.size()));
    QCOMPARE(*store->read("a"), a);
    QCOMPARE(*store->read("b"), b);
    QCOMPARE(namesIn(folder).size(), 1);
    QVERIFY(store->put("c", "lc", "c\r\n"));
    QVERIFY(namesIn(folder).contains(u"pack-10.msg"_s));
    QVERIFY(store->remove("a") && store->remove("b"));
    store = open();
    QCOMPARE(uidsOf(store->entries()), QByteArrayList{"c"});
    QCOMPARE(namesIn(folder), QStringList{u"pack-10.msg"_s});
}

// An earlier build kept each message in a file of its own, named by a hash of its unique-id, in the record format
// of today: such a file is read as a pack of one, and goes with its message.
void TestMessageStore::filesOfTheEarlierLayoutAreRead() {
    const QByteArray bytes = randomBytes(3000, 61);
    QString folder;
    {
        auto store = open();
        QVERIFY(store->put("old", "lo", bytes));
        folder = store->folder();
    }
    const QString earlier = folder + u"/0f1e2d3c4b5a69788796a5b4c3d2e1f0.msg"_s;
    QVERIFY(QFile::rename(folder + u"/pack-1.msg"_s, earlier));
    auto store = open();
    QCOMPARE(uidsOf(store->entries()), QByteArrayList{"old"});
    QCOMPARE(*store->read("old"), bytes);
    QVERIFY(store->put("new", "ln", "n\r\n"));
    QVERIFY(store->remove("old"));
    QVERIFY(!QFileInfo::exists(earlier));
    QCOMPARE(uidsOf(open()->entries()), QByteArrayList{"new"});
}

void TestMessageStore::foldersAndFilesArePrivate() {
    // A store folder made wider by hand is narrowed again; the umask cannot widen what is written.
    QVERIFY(QDir().mkpath(MessageStore::storeRoot(root())));
    QVERIFY(::chmod(QFile::encodeName(MessageStore::storeRoot(root())).constData(), 0755) == 0);
    const mode_t oldMask = ::umask(0);
    auto store = open();
    const bool written = store->put("a", "l", "secret\r\n");
    ::umask(oldMask);
    QVERIFY(written);
    QCOMPARE(modeOf(MessageStore::storeRoot(root())), 0700);
    QCOMPARE(modeOf(store->folder()), 0700);
    const QStringList files = namesIn(store->folder());
    QCOMPARE(files.size(), 1);
    QCOMPARE(modeOf(store->folder() + u'/' + files.constFirst()), 0600);
}

void TestMessageStore::accountFolderNames_data() {
    QTest::addColumn<QString>("hostA");
    QTest::addColumn<int>("portA");
    QTest::addColumn<QString>("userA");
    QTest::addColumn<QString>("hostB");
    QTest::addColumn<int>("portB");
    QTest::addColumn<QString>("userB");
    QTest::addColumn<bool>("same");
    QTest::newRow("same account") << u"pop.example"_s << 110 << u"alice"_s << u"pop.example"_s << 110 << u"alice"_s
                                  << true;
    QTest::newRow("host names ignore case")
        << u"POP.Example"_s << 110 << u"alice"_s << u"pop.example"_s << 110 << u"alice"_s << true;
    QTest::newRow("other port") << u"pop.example"_s << 110 << u"alice"_s << u"pop.example"_s << 995 << u"alice"_s
                                << false;
    QTest::newRow("other user") << u"pop.example"_s << 110 << u"alice"_s << u"pop.example"_s << 110 << u"bob"_s
                                << false;
    QTest::newRow("user names keep case")
        << u"pop.example"_s << 110 << u"alice"_s << u"pop.example"_s << 110 << u"Alice"_s << false;
    QTest::newRow("other host") << u"pop.example"_s << 110 << u"alice"_s << u"pop2.example"_s << 110 << u"alice"_s
                                << false;
    // The fields cannot be shifted into one another.
    QTest::newRow("port digits moved into the user")
        << u"pop.example"_s << 11 << u"0alice"_s << u"pop.example"_s << 110 << u"alice"_s << false;
}

void TestMessageStore::accountFolderNames() {
    QFETCH(QString, hostA);
    QFETCH(int, portA);
    QFETCH(QString, userA);
    QFETCH(QString, hostB);
    QFETCH(int, portB);
    QFETCH(QString, userB);
    QFETCH(bool, same);
    const QString a = MessageStore::accountFolderName(hostA, quint16(portA), userA);
    const QString b = MessageStore::accountFolderName(hostB, quint16(portB), userB);
    QCOMPARE(a == b, same);
    // A hash: the folder's name tells nothing of the account (there is no password to give it in the first place).
    for (const QString& name : {a, b}) {
        QCOMPARE(name.size(), 64);
        QVERIFY(!name.contains(userA, Qt::CaseInsensitive) && !name.contains(hostA, Qt::CaseInsensitive));
    }
}

void TestMessageStore::accountsDoNotShareEntries() {
    auto alice = open(u"alice"_s);
    auto bob = open(u"bob"_s);
    auto alice995 = open(u"alice"_s, 995);
    QVERIFY(alice->folder() != bob->folder() && alice->folder() != alice995->folder());
    QVERIFY(alice->put("1", "l", "for alice\r\n"));
    QVERIFY(!bob->contains("1") && !alice995->contains("1"));
    QCOMPARE(open(u"bob"_s)->count(), 0);
    QCOMPARE(open(u"alice"_s)->count(), 1);
}

void TestMessageStore::retainOnlyKeepsWhatTheHostLists() {
    auto store = open();
    for (const char* uid : {"a", "b", "c", "d"})
        QVERIFY(store->put(uid, QByteArray(QByteArray("l") + uid), QByteArray(QByteArray("message ") + uid + "\r\n")));
    QCOMPARE(store->retainOnly({"b", "d", "not stored"}), 2);
    QCOMPARE(uidsOf(store->entries()), (QByteArrayList{"b", "d"}));
    QCOMPARE(store->totalBytes(), qint64(2 * 11));
    QCOMPARE(namesIn(store->folder()).size(), 2);
    QCOMPARE(*store->read("d"), "message d\r\n"_ba);
    QCOMPARE(uidsOf(open()->entries()), (QByteArrayList{"b", "d"}));
    QCOMPARE(store->retainOnly({}), 2);
    QCOMPARE(namesIn(store->folder()), QStringList());
    QVERIFY(!store->remove("b")); // already gone
}

// Entries are stored in the order of `stored` with the sizes given; the cap then leaves `left`.
void TestMessageStore::capEvictsOldestFirst_data() {
    QTest::addColumn<QByteArrayList>("stored");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QByteArrayList>("hostOrder"); // the host's listing, message 1 first; empty: none given
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QByteArrayList>("left");
    const QByteArrayList abcd{"a", "b", "c", "d"};
    const QList<int> tens{10, 10, 10, 10};
    QTest::newRow("under the cap") << abcd << tens << QByteArrayList() << qint64(40) << abcd;
    QTest::newRow("order of storing") << abcd << tens << QByteArrayList() << qint64(25) << QByteArrayList{"c", "d"};
    QTest::newRow("stops as soon as it fits")
        << abcd << QList<int>{5, 30, 5, 5} << QByteArrayList() << qint64(40) << QByteArrayList{"b", "c", "d"};
    QTest::newRow("a large old one makes room for several")
        << abcd << QList<int>{30, 5, 5, 5} << QByteArrayList() << qint64(20) << QByteArrayList{"b", "c", "d"};
    QTest::newRow("cap 0") << abcd << tens << QByteArrayList() << qint64(0) << QByteArrayList();
    // Fetched newest first: the host's order says which is older, not the order of storing.
    QTest::newRow("host's order over storing order")
        << QByteArrayList{"m4", "m3", "m2", "m1"} << tens << QByteArrayList{"m1", "m2", "m3", "m4"} << qint64(20)
        << QByteArrayList{"m4", "m3"};
    QTest::newRow("ids the host no longer lists go first")
        << abcd << tens << QByteArrayList{"b", "a", "d"} << qint64(20) << QByteArrayList{"a", "d"};
}

void TestMessageStore::capEvictsOldestFirst() {
    QFETCH(QByteArrayList, stored);
    QFETCH(QList<int>, sizes);
    QFETCH(QByteArrayList, hostOrder);
    QFETCH(qint64, cap);
    QFETCH(QByteArrayList, left);
    auto store = open();
    for (qsizetype i = 0; i < stored.size(); ++i)
        QVERIFY(store->put(stored[i], QByteArray("l" + stored[i]), QByteArray(sizes[i], 'x')));
    QCOMPARE(store->enforceCap(cap, hostOrder), int(stored.size() - left.size()));
    QCOMPARE(uidsOf(store->entries()), left);
    QVERIFY(store->totalBytes() <= cap);
    QCOMPARE(namesIn(store->folder()).size(), left.size());
}

// The order of storing is kept in the entries themselves, so the oldest are still the oldest at the next check.
void TestMessageStore::storingOrderSurvivesReopening() {
    {
        auto store = open();
        for (const char* uid : {"c", "a", "d", "b"})
            QVERIFY(store->put(uid, "l", QByteArray(10, 'x')));
    }
    {
        auto store = open();
        QCOMPARE(uidsOf(store->entries()), (QByteArrayList{"c", "a", "d", "b"}));
        QVERIFY(store->put("e", "l", QByteArray(10, 'x'))); // newer than all stored before
        QVERIFY(store->put("c", "l", QByteArray(10, 'y'))); // stored again: now the newest
    }
    auto store = open();
    QCOMPARE(store->enforceCap(30), 2);
    QCOMPARE(uidsOf(store->entries()), (QByteArrayList{"b", "e", "c"}));
}

void TestMessageStore::sweepRemovesFoldersUnusedFor30Days() {
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    const QString storeRoot = MessageStore::storeRoot(root());
    struct Account {
        QString user;
        qint64 ageSeconds;
        bool removed;
    };
    const Account accounts[] = {
        {u"today"_s, 0, false},
        {u"29 days"_s, 29 * 86400, false},
        {u"just under 30 days"_s, 30 * 86400 - 1, false},
        {u"30 days"_s, 30 * 86400, true},
        {u"a year"_s, 365 * 86400, true},
    };
    for (const Account& a : accounts) {
        auto store = open(a.user);
        QVERIFY(store->put("1", "l", "m\r\n"));
        QVERIFY(setModificationTime(store->folder(), now.addSecs(-a.ageSeconds)));
        QCOMPARE(store->lastUsed(), now.addSecs(-a.ageSeconds));
    }
    // Only account folders are the sweep's: not other folders or files, nor what a link points to.
    const QString outside = m_dir->path() + u"/outside";
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeWhole(outside + u"/keep", "x"));
    const QString link = storeRoot + u'/' + QString(64, u'a');
    const QString otherFolder = storeRoot + u"/not-an-account";
    const QString file = storeRoot + u'/' + QString(64, u'b');
    QVERIFY(QFile::link(outside, link));
    QVERIFY(QDir().mkpath(otherFolder));
    QVERIFY(writeWhole(file, "a file"));
    for (const QString& path : {outside, link, otherFolder, file})
        QVERIFY(setModificationTime(path, now.addDays(-400)));

    QCOMPARE(MessageStore::sweep(root(), 30, now), 2);
    for (const Account& a : accounts)
        QVERIFY2(QFileInfo::exists(storeRoot + u'/' +
                                   MessageStore::accountFolderName(u"pop.example"_s, Port, a.user)) != a.removed,
                 qPrintable(a.user));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(outside + u"/keep"));
    QVERIFY(QFileInfo::exists(otherFolder));
    QVERIFY(QFileInfo::exists(file));

    // No days: every account folder goes (what turning the store off asks for).
    QCOMPARE(MessageStore::sweep(root(), 0, now), 3);
    QCOMPARE(namesIn(storeRoot).size(), 3);
    QCOMPARE(MessageStore::sweep(m_dir->path() + u"/no such folder", 30, now), 0);
}

void TestMessageStore::openingCountsAsUse() {
    QString folder;
    {
        auto store = open();
        QVERIFY(store->put("1", "l", "m\r\n"));
        folder = store->folder();
    }
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-60);
    QVERIFY(setModificationTime(folder, longAgo));
    auto store = open();
    QVERIFY(store->lastUsed() > longAgo.addDays(59));
    QCOMPARE(MessageStore::sweep(root()), 0);
    QVERIFY(setModificationTime(folder, longAgo));
    store->touch();
    QCOMPARE(MessageStore::sweep(root()), 0);
    QVERIFY(store->read("1"));
}

void TestMessageStore::unusableFolderKeepsNothing() {
    QVERIFY(writeWhole(root(), "a file where the cache folder should be"));
    auto store = open();
    QVERIFY(!store->isUsable());
    QVERIFY(!store->put("1", "l", "m\r\n"));
    QVERIFY(!store->contains("1"));
    QVERIFY(!store->read("1"));
    QCOMPARE(store->count(), 0);
}

QTEST_GUILESS_MAIN(TestMessageStore)
#include "tst_messagestore.moc"

// The message store when the disk does not behave: a cache removed under it, damaged record headers, a file system
// that fills up, and symbolic links where its folders belong.
#include "pop3_upstream/message_store.h"
#include "pop3_upstream/store_folder.h"
#include "pop3_upstream/store_record.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>

using namespace postern;
using namespace Qt::StringLiterals;

namespace {

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Counts the warnings of the store's and the paths' log categories while it lives.
class WarningCounter {
public:
    WarningCounter() {
        s_count = 0;
        m_old = qInstallMessageHandler(&handler);
    }
    ~WarningCounter() { qInstallMessageHandler(m_old); }
    static int count() { return s_count; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString&) {
        const QByteArray category(context.category ? context.category : "");
        if (type >= QtWarningMsg && (category == "postern.upstream" || category == "postern.platform"))
            ++s_count;
    }
    static inline int s_count = 0;
    QtMessageHandler m_old = nullptr;
};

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

} // namespace

class TestStoreFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cacheRemovedDuringACheck();
    void manyPacksAreWrittenTogether();
    void folderRemovedBetweenChecksIsMadeAgain();
    void damagedHeaderDropsOnlyItsRecord_data();
    void damagedHeaderDropsOnlyItsRecord();
    void packsOfTheEarlierBuildAreRead();
    void writeFailuresAreSaidOnceACheck();
    void fullFileSystemKeepsItsMargin();
    void marginIsFivePercentAtMost200MB();
    void linksWhereFoldersBelongAreRefused_data();
    void linksWhereFoldersBelongAreRefused();

private:
    std::unique_ptr<MessageStore> open() const {
        return std::make_unique<MessageStore>(m_root, u"pop.example"_s, 110, u"alice"_s);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

void TestStoreFaults::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path() + u"/KorvaMAIL";
}

void TestStoreFaults::cleanup() {
    m_dir.reset();
}

// What the check began with is held open: a cache cleaner that removes everything during the check takes none of
// it, and a commit into the removed folder still serves its messages in that check. The next check makes the
// folder again and starts empty.
void TestStoreFaults::cacheRemovedDuringACheck() {
    auto store = open();
    QList<QByteArray> bodies;
    for (int i = 0; i < 6; ++i) {
        bodies.append(randomBytes(200000 + i, quint32(i)));
        QVERIFY(store->put(QByteArray("m" + QByteArray::number(i)), "l", bodies.last())); // a pack each
    }
    QVERIFY(store->beginCheck());
    QVERIFY(store->stage("new1", "l", randomBytes(1 << 20, 50)));
    QVERIFY(QDir(m_root).removeRecursively());
    QVERIFY(store->stage("new2", "l", randomBytes(1 << 20, 51)));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(store->read(QByteArray("m" + QByteArray::number(i))), std::optional<QByteArray>(bodies.at(i)));
    QCOMPARE(store->commit(), 0);
    QCOMPARE(store->read("new1"), std::optional<QByteArray>(randomBytes(1 << 20, 50)));
    QCOMPARE(store->read("new2"), std::optional<QByteArray>(randomBytes(1 << 20, 51)));
    QVERIFY(!QFileInfo::exists(m_root));

    QVERIFY(store->beginCheck());
    QCOMPARE(store->count(), 0);
    QVERIFY(store->put("after", "l", "x\r\n"));
    QCOMPARE(namesIn(store->folder()).size(), 1);
    QCOMPARE(modeOf(store->folder()), 0700);
}

// Every pack in use is held open: many small ones (a mailbox left on the server, a little new mail at each check) are
// written together before they could use up the process's descriptors, and every message stays as it was.
void TestStoreFaults::manyPacksAreWrittenTogether() {
    auto store = open();
    for (int i = 0; i < 200; ++i)
        QVERIFY(store->put(QByteArray("m" + QByteArray::number(i)), "l", randomBytes(1000 + i, quint32(i))));
    QVERIFY(namesIn(store->folder()).size() <= 64);
    store = open();
    QCOMPARE(store->count(), 200);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(store->read(QByteArray("m" + QByteArray::number(i))),
                 std::optional<QByteArray>(randomBytes(1000 + i, quint32(i))));
}

// A store that could not open its folder (it was taken, or refused) opens it when it is used again.
void TestStoreFaults::folderRemovedBetweenChecksIsMadeAgain() {
    auto store = open();
    QVERIFY(store->put("a", "l", "a\r\n"));
    QVERIFY(QDir(m_root).removeRecursively());
    QVERIFY(QFile(m_root).open(QIODevice::WriteOnly)); // a file where the folder belongs: unusable
    QVERIFY(!store->beginCheck());
    QVERIFY(!store->isUsable());
    QVERIFY(QFile::remove(m_root));
    store->touch();
    QVERIFY(store->isUsable());
    QVERIFY(store->beginCheck());
    QVERIFY(store->put("b", "l", "b\r\n"));
    QCOMPARE(open()->count(), 1);
}

// Three records in one pack; one digit of the middle one's header changes. Opening drops that record alone (the
// id is never listed changed, nor its message served), and the records after it are still found.
void TestStoreFaults::damagedHeaderDropsOnlyItsRecord_data() {
    QTest::addColumn<int>("field"); // of the header line: 4 sequence, 5 size, 6 uid, 7 local uid
    QTest::newRow("sequence") << 4;
    QTest::newRow("size") << 5;
    QTest::newRow("host's unique-id") << 6;
    QTest::newRow("local unique-id") << 7;
}

void TestStoreFaults::damagedHeaderDropsOnlyItsRecord() {
    QFETCH(int, field);
    QString pack;
    {
        auto store = open();
        QVERIFY(store->stage("uid-1", "local-1", "Subject: 1\r\n\r\none\r\n"));
        QVERIFY(store->stage("uid-2", "local-2", "Subject: 2\r\n\r\ntwo\r\n"));
        QVERIFY(store->stage("uid-3", "local-3", "Subject: 3\r\n\r\nthree\r\n"));
        QCOMPARE(store->commit(), 3);
        pack = store->folder() + u'/' + namesIn(store->folder()).constFirst();
    }
    QFile file(pack);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype second = bytes.indexOf("postern-message 2", 1);
    const QByteArrayList fields = bytes.mid(second, bytes.indexOf('\n', second) - second).split(' ');
    qsizetype at = second;
    for (int i = 0; i < field; ++i)
        at += fields.at(i).size() + 1;
    at += fields.at(field).size() - 1; // the last digit: the same length, a well-formed header
    bytes[at] = bytes.at(at) == '1' ? '3' : '1';
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    auto store = open();
    QCOMPARE(store->count(), 2);
    QVERIFY(store->contains("uid-1"));
    QVERIFY(store->contains("uid-3"));
    QCOMPARE(store->entry("uid-3")->localUid, QByteArray("local-3"));
    QCOMPARE(store->read("uid-3"), std::optional<QByteArray>("Subject: 3\r\n\r\nthree\r\n"));
    for (const StoredMessage& e : store->entries())
        QVERIFY(e.uid != "uid-2" && e.localUid != "local-2");
}

// A pack as the earlier build wrote it (records without a header checksum) is read, byte for byte.
void TestStoreFaults::packsOfTheEarlierBuildAreRead() {
    const auto record = [](quint64 sequence, const QByteArray& uid, const QByteArray& bytes) -> QByteArray {
        const QByteArray tail = QByteArray::number(sequence) + ' ' + QByteArray::number(bytes.size()) + ' ' +
                                uid.toHex() + ' ' + QByteArray("l-" + uid).toHex();
        const quint64 sum = MessageStore::checksum(bytes, MessageStore::checksum(tail));
        return "postern-message 1 " + QByteArray::number(sum, 16).rightJustified(16, '0') + ' ' + tail + '\n' + bytes;
    };
    const QByteArray one = randomBytes(5000, 1);
    const QByteArray two = "Subject: two\r\n\r\n2\r\n";
    const QString folder =
        MessageStore::storeRoot(m_root) + u'/' + MessageStore::accountFolderName(u"pop.example"_s, 110, u"alice"_s);
    QVERIFY(QDir().mkpath(folder));
    QFile pack(folder + u"/pack-4.msg"_s);
    QVERIFY(pack.open(QIODevice::WriteOnly));
    QVERIFY(pack.write(record(4, "one", one) + record(5, "two", two)) > 0);
    pack.close();

    auto store = open();
    QCOMPARE(store->count(), 2);
    QCOMPARE(store->entry("two")->localUid, QByteArray("l-two"));
    QCOMPARE(store->read("one"), std::optional<QByteArray>(one));
    QCOMPARE(store->read("two"), std::optional<QByteArray>(two));
    QVERIFY(store->put("three", "l", "3\r\n"));
    QVERIFY(namesIn(folder).contains(u"pack-6.msg"_s));
}

// A store that cannot write (here: the file size limit a full disk would impose) logs one line a check, not one a
// message, and the messages it could not take stay with the caller.
void TestStoreFaults::writeFailuresAreSaidOnceACheck() {
    auto store = open();
    QVERIFY(store->put("kept", "l", "kept\r\n"));
    WarningCounter warnings;
    for (int check = 1; check <= 2; ++check) {
        QVERIFY(store->beginCheck());
        FileSizeLimit limit(64 * 1024);
        QVERIFY(limit.ok());
        int staged = 0;
        for (int i = 0; i < 30; ++i)
            staged +=
                store->stage(QByteArray("m" + QByteArray::number(i)), "l", randomBytes(20000, quint32(i))) ? 1 : 0;
        QVERIFY(staged < 30);
        store->commit();
        QCOMPARE(warnings.count(), check);
    }
    QCOMPARE(store->read("kept"), std::optional<QByteArray>("kept\r\n"));
}

// On a small file system (a tmpfs of 5 MB, mounted for the test; root only) a check of 20 MB writes until the
// margin is reached, says so once, and leaves the margin free; every message it kept is read back whole.
void TestStoreFaults::fullFileSystemKeepsItsMargin() {
    if (::geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    const QString mountPoint = m_dir->path() + u"/small"_s;
    QVERIFY(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=5m,mode=0700") != 0)
        QSKIP("this system does not let the test mount a tmpfs");
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });
    MessageStore store(mountPoint + u"/KorvaMAIL"_s, u"pop.example"_s, 110, u"alice"_s);
    QVERIFY(store.isUsable());
    WarningCounter warnings;
    QVERIFY(store.beginCheck());
    QList<QByteArray> kept;
    for (int i = 0; i < 200; ++i) {
        const QByteArray uid = "m" + QByteArray::number(i);
        if (store.stage(uid, "l", randomBytes(100 * 1024, quint32(i))))
            kept.append(uid);
    }
    QVERIFY(store.commit() > 0);
    QCOMPARE(warnings.count(), 1);
    struct statvfs fs {};
    QCOMPARE(::statvfs(QFile::encodeName(mountPoint).constData(), &fs), 0);
    const qint64 size = qint64(fs.f_blocks) * qint64(fs.f_frsize);
    QVERIFY(qint64(fs.f_bavail) * qint64(fs.f_frsize) >= store::freeSpaceMargin(size));
    QVERIFY(kept.size() > 20);
    QVERIFY(kept.size() < 50);
    for (const QByteArray& uid : std::as_const(kept))
        QCOMPARE(store.read(uid)->size(), 100 * 1024);
}

void TestStoreFaults::marginIsFivePercentAtMost200MB() {
    QCOMPARE(store::freeSpaceMargin(5 * 1024 * 1024), qint64(256 * 1024));
    QCOMPARE(store::freeSpaceMargin(qint64(2) * 1024 * 1024 * 1024), qint64(2) * 1024 * 1024 * 1024 / 20);
    QCOMPARE(store::freeSpaceMargin(qint64(500) * 1024 * 1024 * 1024), qint64(200) * 1024 * 1024);
}

// A symbolic link where one of the store's folders belongs (the cache folder, the store's, the account's) is
// refused with a log line: nothing is written behind it, and its target's mode stays as it was.
void TestStoreFaults::linksWhereFoldersBelongAreRefused_data() {
    QTest::addColumn<QString>("linkAt"); // below the temporary folder
    QTest::newRow("the cache folder") << u"KorvaMAIL"_s;
    QTest::newRow("the store's folder") << u"KorvaMAIL/messages"_s;
    QTest::newRow("the account's folder")
        << u"KorvaMAIL/messages/"_s + MessageStore::accountFolderName(u"pop.example"_s, 110, u"alice"_s);
}

void TestStoreFaults::linksWhereFoldersBelongAreRefused() {
    QFETCH(QString, linkAt);
    const QString target = m_dir->path() + u"/elsewhere"_s;
    QVERIFY(QDir().mkpath(target));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0755) == 0);
    const QString link = m_dir->path() + u'/' + linkAt;
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(target, link));

    WarningCounter warnings;
    auto store = open();
    QVERIFY(!store->isUsable());
    QVERIFY(!store->beginCheck());
    QVERIFY(!store->put("a", "l", "a\r\n"));
    store->touch();
    QVERIFY(warnings.count() >= 1);
    QCOMPARE(namesIn(target), QStringList());
    QCOMPARE(modeOf(target), 0755);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(MessageStore::sweep(m_root, 0), 0);
    QVERIFY(QFileInfo::exists(target));
}

QTEST_GUILESS_MAIN(TestStoreFaults)
#include "tst_storefaults.moc"

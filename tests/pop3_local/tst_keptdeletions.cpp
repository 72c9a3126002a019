// Deletions kept for a later check: per account (the port is part of it), in a private file that survives the
// program and is read back exactly, doubtful marks included.
#include "pop3_local/kept_deletions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace postern;

class TestKeptDeletions : public QObject {
    Q_OBJECT
private slots:
    void survivesAndIsPrivate();
    void unreadableLinesAreSkipped();
};

void TestKeptDeletions::survivesAndIsPrivate() {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/deletions");
    const AccountId account(QStringLiteral("Pop.Example"), 110, "user");
    const QList<PurgeItem> items = {{2, 100, {}, false}, {3, -1, "id-3", false}, {4, 7, "id-4", true}};
    KeptDeletions(folder, account).passEnded(items);

    const QStringList files = QDir(folder).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QCOMPARE(QFile(folder + u'/' + files.first()).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QFile(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
             QFileDevice::Permissions());
    QVERIFY(!files.first().contains(QStringLiteral("user")) && !files.first().contains(QStringLiteral("example")));

    // A new run: the same host and user on another port is another account.
    QVERIFY(KeptDeletions(folder, AccountId(QStringLiteral("pop.example"), 995, "user")).isEmpty());
    KeptDeletions later(folder, AccountId(QStringLiteral("pop.example"), 110, "user"));
    QCOMPARE(later.items(), items);

    // While a pass runs, the file marks a deletion without an id as possibly committed: a run that ends meanwhile
    // must not delete by a number the host may have given to another message since.
    later.passStarting(items);
    QCOMPARE(later.items(), items);
    QList<PurgeItem> doubtful = items;
    doubtful[0].mayBeCommitted = true;
    QCOMPARE(KeptDeletions(folder, account).items(), doubtful);

    // Committed: nothing kept, no file.
    later.passEnded({});
    QVERIFY(later.isEmpty());
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

void TestKeptDeletions::unreadableLinesAreSkipped() {
    const QByteArray text = "postern kept deletions 1\n2 100 1 -\nbroken line\n3 x 0 id\n4 5 2 id\n5 6 0 id-5\n";
    QCOMPARE(KeptDeletions::decode(text), (QList<PurgeItem>{{2, 100, {}, true}, {5, 6, "id-5", false}}));
    QVERIFY(KeptDeletions::decode("something else\n2 100 1 -\n").isEmpty());
    const QList<PurgeItem> items = {{1, 2, "a.b/c", false}};
    QCOMPARE(KeptDeletions::decode(KeptDeletions::encode(items)), items);
}

QTEST_APPLESS_MAIN(TestKeptDeletions)
#include "tst_keptdeletions.moc"

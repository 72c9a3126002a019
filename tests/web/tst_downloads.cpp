/*
 * Tests the download helpers and the worker classes against a local HttpServer. initTestCase
 * starts the server once; init gives each test function a new temporary folder and a reset server,
 * so the checks on files and on recorded request lines cover only that test. The cases check the
 * small file helpers, that DownloadUrlToFile leaves either the whole file under its final name or
 * nothing at all, and that clsThreading and clsThreadings cancel a stalled download through its
 * stop token.
 */
#include "files/files.h"
#include "http/http_server.h"
#include "web/downloads.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace postern;
using postern::test::filesIn;
using postern::test::HttpServer;
using postern::test::readAll;

class TestDownloads : public QObject {
    Q_OBJECT

    HttpServer m_server;
    // Replacing the pointer in init() deletes the previous test's folder together with everything
    // in it.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString target() const { return m_dir->filePath(QStringLiteral("Wizard.Log")); }
    // As UTF-8 bytes, the form DownloadUrlToFile takes.
    QByteArray url(QStringView path) const { return m_server.url(path).toUtf8(); }

    // Waits until the server has the request and, for a stall in the body, the partial file is on disk.
    bool waitForPartialFile() {
        // A single check, repeated by QTRY_VERIFY: true once a file whose name contains ".part-"
        // holds at least one byte.
        for (const QString& name : filesIn(m_dir->path())) {
            if (name.contains(u".part-") && QFileInfo(m_dir->filePath(name)).size() > 0)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The exact checks on requestLines() below expect only this test's requests.
        m_server.reset();
    }

    // Exactly one trailing '/', '\\' or '?' is removed: "/tmp/a//" keeps one slash, and an empty
    // folder stays empty.
    void helpers_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain") << u"/tmp/a"_qs << u"/tmp/a"_qs;
        QTest::newRow("backslash") << u"C:\\Windows\\"_qs << u"C:\\Windows"_qs;
        QTest::newRow("slash") << u"/tmp/a/"_qs << u"/tmp/a"_qs;
        QTest::newRow("question mark") << u"/tmp/a?"_qs << u"/tmp/a"_qs;
        QTest::newRow("only one") << u"/tmp/a//"_qs << u"/tmp/a/"_qs;
    }

    void helpers() {
        QFETCH(QString, folder);
        QFETCH(QString, trimmed);
        QCOMPARE(TrimTrailingSeparator(folder), trimmed);
    }

    void listsAndFiles() {
        QVERIFY(ListContains({u"a"_qs, u"Wizard.Log"_qs}, u"Wizard.Log"_qs));
        // The name comparison is case-sensitive.
        QVERIFY(!ListContains({u"wizard.log"_qs}, u"Wizard.Log"_qs));
        // "(n)" goes before the file's last extension, not before the dot in the folder "/x.y"; a
        // name without an extension gets it at the end.
        QCOMPARE(NumberedTarget(u"/x.y/Wizard.Log"_qs, 1), u"/x.y/Wizard(1).Log"_qs);
        QCOMPARE(NumberedTarget(u"/x.y/Wizard"_qs, 2), u"/x.y/Wizard(2)"_qs);

        QVERIFY(!FileExistsAt(target()));
        QVERIFY(!TargetFinished(target()));
        DeleteFileQuietly(target()); // missing file: no complaint
        QFile f(target());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(FileExistsAt(target()));
        // One byte is what turns an existing file into a finished target.
        QVERIFY2(!TargetFinished(target()), "a 0-byte file is not a finished target");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QVERIFY(TargetFinished(target()));
        DeleteFileQuietly(target());
        QVERIFY(!FileExistsAt(target()));
        // A folder does not count as a file.
        QVERIFY(!FileExistsAt(m_dir->path()));
    }

    // A body spread over many writes arrives whole, and only the final name is left behind.
    void downloadWritesWholeFile() {
        // The body grows until it reaches at least 300000 bytes, enough to arrive over many
        // writes.
        QByteArray body;
        for (int i = 0; body.size() < 300000; ++i)
            body += "line " + QByteArray::number(i) + "\r\n";
        m_server.reply(u"/big"_qs, body);
        QCOMPARE(DownloadUrlToFile(url(u"/big?x=1"), target(), {}), DownloadResult::Done);
        QCOMPARE(readAll(target()), body);
        // Only the final name remains: no ".part-" file is left behind after success.
        QCOMPARE(filesIn(m_dir->path()), QStringList{u"Wizard.Log"_qs});
        QCOMPARE(m_server.requestLines(), QStringList{u"GET /big?x=1 HTTP/1.1"_qs});
    }

    void failedDownloadLeavesNoFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("behaviour");
        // This row sets no response, so the path stays unregistered and its status column is not
        // used.
        QTest::newRow("not found") << u"/missing"_qs << 200 << int(HttpServer::Behaviour::Reply);
        QTest::newRow("server error") << u"/error"_qs << 500 << int(HttpServer::Behaviour::Reply);
        QTest::newRow("closed without answer") << u"/close"_qs << 200 << int(HttpServer::Behaviour::Close);
    }

    void failedDownloadLeavesNoFile() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, behaviour);
        if (path != u"/missing")
            m_server.setResponse(path, {"OK: CREATED", status, 0, HttpServer::Behaviour(behaviour)});
        QCOMPARE(DownloadUrlToFile(url(path), target(), {}), DownloadResult::Failed);
        QVERIFY(filesIn(m_dir->path()).isEmpty());
    }

    void oversizedReplyIsRefused() {
        // A 2 MiB reply must fail and leave nothing behind.
        m_server.reply(u"/huge"_qs, QByteArray(2 * 1024 * 1024, 'x'));
        QCOMPARE(DownloadUrlToFile(url(u"/huge"), target(), {}), DownloadResult::Failed);
        QVERIFY(filesIn(m_dir->path()).isEmpty());
    }

    void unreachableServerFails() {
        HttpServer gone;
        QVERIFY(gone.start());
        // The URL is taken while the server runs; after stop() nothing of that server answers on
        // its port.
        const QByteArray deadUrl = gone.url(u"/x").toUtf8();
        gone.stop();
        QCOMPARE(DownloadUrlToFile(deadUrl, target(), {}), DownloadResult::Failed);
        QVERIFY(filesIn(m_dir->path()).isEmpty());
    }

    // Ending a worker whose server went silent mid-body ends the thread and removes the partial file.
    void terminatingStalledWorkerCancels_data() {
        QTest::addColumn<int>("behaviour");
        QTest::newRow("no answer") << int(HttpServer::Behaviour::Stall);
        QTest::newRow("half a body") << int(HttpServer::Behaviour::StallMidBody);
    }

    void terminatingStalledWorkerCancels() {
        QFETCH(int, behaviour);
        m_server.setResponse(u"/stall"_qs, {"OK: CREATED and more", 200, 0, HttpServer::Behaviour(behaviour)});
        // -1 until the worker stores its result; atomic because the worker thread writes it and
        // the test thread reads it.
        std::atomic<int> result{-1};
        clsThreading worker;
        const QByteArray u = url(u"/stall");
        const QString t = target();
        QVERIFY(worker.CreateNewThread(
            7, [&result, u, t](std::stop_token stop) { result = int(DownloadUrlToFile(u, t, stop)); }));
        QVERIFY(worker.started());
        QCOMPARE(worker.iDownloader(), 7);
        QVERIFY2(!worker.CreateNewThread(0, [](std::stop_token) {}), "a started worker takes no second thread");
        // Waits until the request has arrived, so the cancel happens during the download, not
        // before the connection.
        QTRY_COMPARE(m_server.requestLines().size(), 1);
        if (HttpServer::Behaviour(behaviour) == HttpServer::Behaviour::StallMidBody)
            QTRY_VERIFY(waitForPartialFile());
        QVERIFY(worker.running());

        // The checks right after need the thread to have ended and the result to be stored once
        // this returns.
        worker.TerminateCurrentThread();
        QVERIFY(!worker.started());
        QVERIFY(!worker.running());
        QCOMPARE(result.load(), int(DownloadResult::Cancelled));
        QVERIFY2(filesIn(m_dir->path()).isEmpty(), qPrintable(filesIn(m_dir->path()).join(u' ')));
    }

    void collectionAddressesAndEndsWorkers() {
        m_server.stall(u"/stall"_qs);
        std::atomic<int> cancelled{0};
        const QByteArray u = url(u"/stall");
        // Each job downloads to its own file t<n> and counts only a Cancelled result.
        const auto stalled = [&cancelled, u, this](int n) {
            const QString t = m_dir->filePath(u"t" + QString::number(n));
            return [&cancelled, u, t](std::stop_token stop) {
                if (DownloadUrlToFile(u, t, stop) == DownloadResult::Cancelled)
                    ++cancelled;
            };
        };
        {
            clsThreadings workers;
            clsThreading& first = workers.CreateNewThread(0, stalled(1));
            workers.CreateNewThread(0, stalled(2), u"second"_qs);
            workers.CreateNewThread(0, stalled(3));
            QCOMPARE(workers.Count(), 3);
            // Item() counts from 1 in creation order; by name it finds the same worker as its
            // position.
            QCOMPARE(workers.Item(1), &first);
            QVERIFY(workers.Item(u"second"_qs) == workers.Item(2));
            QVERIFY(workers.Item(4) == nullptr);
            QVERIFY(workers.Item(u"none"_qs) == nullptr);
            QTRY_COMPARE(m_server.requestLines().size(), 3);

            // Removing a worker cancels its download before the call returns, so the count rises
            // at once.
            workers.TerminateThread(u"second"_qs);
            QCOMPARE(workers.Count(), 2);
            QCOMPARE(cancelled.load(), 1);
            // After "second" is gone, position 1 is still the first worker.
            workers.TerminateThread(1);
            QCOMPARE(workers.Count(), 1);
            QCOMPARE(cancelled.load(), 2);
            // A position past the end changes nothing.
            workers.TerminateThread(5); // no such worker
            QCOMPARE(workers.Count(), 1);
        }
        // The collection's destructor at the end of the scope ended the last worker, bringing the
        // count to three.
        QCOMPARE(cancelled.load(), 3);
        QVERIFY(filesIn(m_dir->path()).isEmpty());
    }

    void stopBeforeStartDownloadsNothing() {
        m_server.reply(u"/ok"_qs, "OK: CREATED");
        std::stop_source source;
        // Stopping before the call must give Cancelled with no request sent and no file made.
        source.request_stop();
        QCOMPARE(DownloadUrlToFile(url(u"/ok"), target(), source.get_token()), DownloadResult::Cancelled);
        QVERIFY(filesIn(m_dir->path()).isEmpty());
        QVERIFY(m_server.requestLines().isEmpty());
    }
};

// Runs the tests under a QCoreApplication, without widgets.
QTEST_GUILESS_MAIN(TestDownloads)
#include "tst_downloads.moc"

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace postern {

// Every reply lands in this file of the save folder.
inline constexpr QStringView ReplyFileName = u"Wizard.Log";

// The folder without one trailing "\", "/" or "?".
QString TrimTrailingSeparator(const QString& folder);
// True when an entry equals text exactly (letter case counts).
bool ListContains(const QStringList& list, const QString& text);
bool FileExistsAt(const QString& path);
// Deletes the file; a missing file or missing rights are ignored.
void DeleteFileQuietly(const QString& path);
// A target is finished when its file exists and holds more than 0 bytes.
bool TargetFinished(const QString& path);
// The name of the n-th extra target for the same file (n from 1): "Wizard(1).Log" for "Wizard.Log".
QString NumberedTarget(const QString& path, int n);

enum class DownloadResult { Done, Failed, Cancelled };

// The certificates an https download trusts. The server's certificate must chain to one of them and name the
// host of the address; there is no way to switch either check off.
struct DownloadTrust {
    QString caFile;       // a PEM file of certificates trusted as well (the CaFile setting); empty for none
    QString systemBundle; // the system's PEM bundle; empty for the one libcurl was built with
};

// Blocking HTTP or HTTPS GET of url into path, for a worker thread; no other protocol, also on redirects. The body
// is written under a temporary name in the same folder and renamed to path only when complete, so a file at path
// is always a whole reply. An HTTP error status, a failed transfer (a certificate that cannot be verified among
// them: then nothing is sent) or a stop request leaves no file behind; the log (postern.web) says why a transfer
// failed. A stop request ends the transfer at once, also while it waits for a silent server.
DownloadResult DownloadUrlToFile(const QByteArray& url, const QString& path, std::stop_token stop,
                                 const DownloadTrust& trust = {});

// One worker thread. Ending it (TerminateCurrentThread or destruction) asks the thread function to stop through
// its stop token and waits for it to return: a thread never outlives its object.
class clsThreading final {
public:
    using ThreadFunction = std::function<void(std::stop_token)>;

    clsThreading() = default;
    ~clsThreading();
    clsThreading(const clsThreading&) = delete;
    clsThreading& operator=(const clsThreading&) = delete;

    // Starts a thread running cFunction unless this object has started one already. False when no thread runs
    // for this call (already started, or the thread could not be created).
    bool CreateNewThread(int iDownloader, ThreadFunction cFunction);
    void TerminateCurrentThread();

    bool started() const { return m_thread.joinable(); }
    // True until the thread function has returned.
    bool running() const { return started() && !m_finished->load(); }
    std::thread::id ThreadID() const { return m_thread.get_id(); }
    int iDownloader() const { return m_iDownloader; }

private:
    std::jthread m_thread;
    std::shared_ptr<std::atomic<bool>> m_finished = std::make_shared<std::atomic<bool>>(false);
    int m_iDownloader = 0;
};

// Ordered collection of workers, addressed by 1-based position or by key. Removing a worker, or destroying the
// collection, ends its thread.
class clsThreadings final {
public:
    clsThreadings() = default;
    ~clsThreadings();
    clsThreadings(const clsThreadings&) = delete;
    clsThreadings& operator=(const clsThreadings&) = delete;

    // Adds a new worker (under sKey when it is not empty) and starts its thread; the worker is added even when its
    // thread cannot be created.
    clsThreading& CreateNewThread(int iDownloader, clsThreading::ThreadFunction cFunction, const QString& sKey = {});
    // Removes the worker at that position (from 1) or key; nothing happens when there is none.
    void TerminateThread(int index);
    void TerminateThread(const QString& key);
    // The worker at that position (from 1) or key, or nullptr.
    clsThreading* Item(int index) const;
    clsThreading* Item(const QString& key) const;
    int Count() const { return static_cast<int>(m_items.size()); }

private:
    struct Entry {
        QString key;
        std::unique_ptr<clsThreading> worker;
    };
    std::vector<Entry> m_items;
};

} // namespace postern

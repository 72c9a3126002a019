#include "web/downloads.h"

#include "web/web_logging.h"

#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>

#include <sys/socket.h>
#include <unistd.h>

namespace postern {

QString TrimTrailingSeparator(const QString& folder) {
    if (folder.isEmpty())
        return folder;
    const QChar last = folder.back();
    if (last == u'\\' || last == u'/' || last == u'?')
        return folder.left(folder.size() - 1);
    return folder;
}

bool ListContains(const QStringList& list, const QString& text) {
    return list.contains(text, Qt::CaseSensitive);
}

bool FileExistsAt(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void DeleteFileQuietly(const QString& path) {
    if (!path.isEmpty())
        QFile::remove(path);
}

bool TargetFinished(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.size() > 0;
}

QString NumberedTarget(const QString& path, int n) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString number = u'(' + QString::number(n) + u')';
    if (dot <= slash + 1)
        return path + number;
    return path.left(dot) + number + path.mid(dot);
}

namespace {

// Replies are one status line; a body beyond this is not a reply of the service.
constexpr std::size_t kMaxReplyBytes = 1 << 20;
// A certificate bundle larger than this is not one (the system's holds some 150 certificates in 220 KB).
constexpr qint64 kMaxBundleBytes = 16 << 20;
// Where Debian keeps the system's bundle, for a libcurl that does not name one.
constexpr const char* kDebianBundle = "/etc/ssl/certs/ca-certificates.crt";

// The sockets of one transfer. A stop request shuts them down so that a transfer waiting on a silent server wakes
// at once; the lock keeps a descriptor from being shut down after curl has closed (and the system reused) it.
class TransferSockets {
public:
    curl_socket_t open(const curl_sockaddr& address) {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return CURL_SOCKET_BAD;
        const curl_socket_t fd = ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
        if (fd != CURL_SOCKET_BAD)
            m_open.push_back(fd);
        return fd;
    }

    int close(curl_socket_t fd) {
        std::lock_guard lock(m_mutex);
        m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
        return ::close(fd);
    }

    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        for (curl_socket_t fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }

private:
    std::mutex m_mutex;
    bool m_stopped = false;
    std::vector<curl_socket_t> m_open;
};

struct Transfer {
    std::FILE* out = nullptr;
    std::size_t written = 0;
    std::stop_token stop;
    TransferSockets sockets;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t->written + bytes > kMaxReplyBytes)
        return 0; // curl ends the transfer with a write error
    const std::size_t done = std::fwrite(data, 1, bytes, t->out);
    t->written += done;
    return done;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    return static_cast<Transfer*>(user)->sockets.open(*address);
}

int onCloseSocket(void* user, curl_socket_t fd) {
    return static_cast<Transfer*>(user)->sockets.close(fd);
}

// Reads a PEM file whole; nullopt when it cannot be read or is far too large.
std::optional<QByteArray> readBundle(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(kMaxBundleBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxBundleBytes)
        return std::nullopt;
    return bytes;
}

QString systemBundlePath(const DownloadTrust& trust) {
    if (!trust.systemBundle.isEmpty())
        return trust.systemBundle;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return QFile::decodeName(info && info->cainfo ? info->cainfo : kDebianBundle);
}

// The certificates to trust as one PEM text, or an empty text for libcurl's own choice (the system's store).
//
// libcurl takes one bundle: CURLOPT_CAINFO names a file that replaces the system's bundle, it does not add to it.
// So the system's bundle and the CaFile are joined here and handed over in memory with CURLOPT_CAINFO_BLOB
// (libcurl 7.77 and later). Unlike a joined copy in a temporary file, this leaves nothing on disk to clean up or
// to be swapped by someone else between writing and reading, and both files are read afresh for each download,
// so an edited CaFile counts from the next request on. A CaFile that cannot be read adds nothing: the system's
// certificates alone are trusted (a server of a private CA then fails its check), and the log says so.
QByteArray trustedBundle(const DownloadTrust& trust) {
    if (trust.caFile.isEmpty() && trust.systemBundle.isEmpty())
        return {};
    QByteArray bundle;
    const QString system = systemBundlePath(trust);
    if (const std::optional<QByteArray> bytes = readBundle(system))
        bundle = *bytes;
    else
        qCWarning(lcWeb) << "the system's certificate bundle cannot be read:" << system;
    if (!trust.caFile.isEmpty()) {
        if (const std::optional<QByteArray> bytes = readBundle(trust.caFile))
            bundle += '\n' + *bytes;
        else
            qCWarning(lcWeb) << "the CaFile cannot be read, only the system's certificates are trusted:"
                             << trust.caFile;
    }
    return bundle;
}

bool curlReady() {
    static std::once_flag once;
    static CURLcode init = CURLE_FAILED_INIT;
    std::call_once(once, [] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return init == CURLE_OK;
}

// Runs the transfer into out; true when the whole body arrived with a success status.
bool fetch(const QByteArray& url, const DownloadTrust& trust, Transfer& transfer) {
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl's defaults, spelled out: the certificate must chain to a trusted one and name the host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray bundle = trustedBundle(trust);
    if (!bundle.isEmpty()) {
        curl_blob blob{const_cast<char*>(bundle.constData()), std::size_t(bundle.size()), CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &transfer);

    std::stop_callback onStop(transfer.stop, [&transfer] { transfer.sockets.stop(); });
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK && !transfer.stop.stop_requested()) {
        // The error buffer names the cause ("SSL certificate problem: certificate has expired") and at most the
        // host, never the address's query, which carries the token and passwords.
        qCWarning(lcWeb).nospace() << "download failed: " << curl_easy_strerror(result) << (error[0] ? " (" : "")
                                   << error << (error[0] ? ")" : "");
    }
    return result == CURLE_OK;
}

} // namespace

DownloadResult DownloadUrlToFile(const QByteArray& url, const QString& path, std::stop_token stop,
                                 const DownloadTrust& trust) {
    if (!curlReady() || path.isEmpty())
        return DownloadResult::Failed;

    std::string temporary = QFile::encodeName(path).toStdString() + ".part-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return DownloadResult::Failed;
    Transfer transfer;
    transfer.stop = stop;
    transfer.out = ::fdopen(fd, "wb");
    if (!transfer.out) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return DownloadResult::Failed;
    }
    // Unbuffered: curl hands over whole chunks, and what has arrived is on disk when a transfer is ended.
    std::setvbuf(transfer.out, nullptr, _IONBF, 0);

    const bool fetched = fetch(url, trust, transfer);
    const bool written = std::fclose(transfer.out) == 0;
    if (stop.stop_requested() || !fetched || !written) {
        ::unlink(temporary.c_str());
        return stop.stop_requested() ? DownloadResult::Cancelled : DownloadResult::Failed;
    }
    if (::rename(temporary.c_str(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporary.c_str());
        return DownloadResult::Failed;
    }
    return DownloadResult::Done;
}

clsThreading::~clsThreading() {
    TerminateCurrentThread();
}

bool clsThreading::CreateNewThread(int iDownloader, ThreadFunction cFunction) {
    if (started() || !cFunction)
        return false;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        m_thread = std::jthread([fn = std::move(cFunction), finished](std::stop_token stop) {
            fn(stop);
            finished->store(true);
        });
    } catch (const std::system_error& e) {
        qCWarning(lcWeb) << "cannot start a download thread:" << e.what();
        return false;
    }
    m_finished = std::move(finished);
    m_iDownloader = iDownloader;
    return true;
}

void clsThreading::TerminateCurrentThread() {
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}

clsThreadings::~clsThreadings() {
    // Last to first, the order in which the workers were started reversed.
    while (!m_items.empty())
        m_items.pop_back();
}

clsThreading& clsThreadings::CreateNewThread(int iDownloader, clsThreading::ThreadFunction cFunction,
                                             const QString& sKey) {
    auto worker = std::make_unique<clsThreading>();
    worker->CreateNewThread(iDownloader, std::move(cFunction));
    m_items.push_back(Entry{sKey, std::move(worker)});
    return *m_items.back().worker;
}

void clsThreadings::TerminateThread(int index) {
    if (index >= 1 && index <= Count())
        m_items.erase(m_items.begin() + (index - 1));
}

void clsThreadings::TerminateThread(const QString& key) {
    if (key.isEmpty())
        return;
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Entry& e) { return e.key == key; });
    if (it != m_items.end())
        m_items.erase(it);
}

clsThreading* clsThreadings::Item(int index) const {
    return index >= 1 && index <= Count() ? m_items[index - 1].worker.get() : nullptr;
}

clsThreading* clsThreadings::Item(const QString& key) const {
    if (key.isEmpty())
        return nullptr;
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Entry& e) { return e.key == key; });
    return it != m_items.end() ? it->worker.get() : nullptr;
}

} // namespace postern

/*
 * Runs one web request at a time for the wizard and the main window. StartRequest begins a request
 * or queues it behind the active one; beginRequest fills the window's controls, and continueStart
 * launches a download worker for each address. The window's poll timer then drives PollRequest,
 * which counts finished target files and, once all are there or too many ticks have passed, stops
 * the poll, interprets the reply file, informs the wizard or update view and starts the next
 * waiting request. m_active, m_activeKind and m_state carry the request across these steps, and
 * every ending path clears m_active before any view is called.
 */
#include "web/web_requests.h"

#include "catalogue/catalogue.h"
#include "platform/paths.h"
#include "web/reply.h"
#include "web/request_views.h"
#include "web/web_logging.h"

#include <algorithm>
#include <utility>

namespace postern {

namespace {

// How often a start of several downloads looks whether the previous one has finished.
constexpr int kStartCheckMs = 50;

// Names used only in debug logging.
const char* kindName(RequestKind kind) {
    switch (kind) {
    case RequestKind::AccountTest:
        return "account test";
    case RequestKind::AccountCreate:
        return "account create";
    case RequestKind::AutoUpdate:
        return "automatic version check";
    case RequestKind::ManualUpdate:
        return "version check";
    }
    return "request";
}

} // namespace

// Each tick of m_waitTimer resumes continueStart while a start is still waiting on an earlier
// download.
WebRequests::WebRequests(QString saveFolder, QObject* parent) : QObject(parent), m_saveFolder(std::move(saveFolder)) {
    m_waitTimer.setInterval(kStartCheckMs);
    connect(&m_waitTimer, &QTimer::timeout, this, &WebRequests::continueStart);
}

// The timer stops first so continueStart cannot run during teardown; discarding the workers ends
// their threads and waits for them.
WebRequests::~WebRequests() {
    m_waitTimer.stop();
    discardWorkers();
}

// An empty folder falls back to the cache folder; otherwise the folder is made sure to exist on
// every call.
QString WebRequests::saveFolder() const {
    if (m_saveFolder.isEmpty())
        return paths::cacheDir();
    paths::ensurePrivateDir(m_saveFolder);
    return m_saveFolder;
}

// Created on demand; discardWorkers destroys the whole collection, ending every thread in it.
clsThreadings& WebRequests::workers() {
    if (!m_workers)
        m_workers = std::make_unique<clsThreadings>();
    return *m_workers;
}

void WebRequests::discardWorkers() {
    m_workers.reset();
}

bool WebRequests::RequestOut() const {
    // A window whose poll was switched off has no request out any more, whatever ended it.
    return m_active && m_active->Timer1.isEnabled();
}

bool WebRequests::Waiting(const RequestControls& window) const {
    return std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                       [&window](const Waiter& w) { return w.window == &window; });
}

void WebRequests::dropWaiting(const RequestControls& window) {
    // Also drops entries whose window pointer reads null, because that window is gone.
    m_waiting.removeIf([&window](const Waiter& w) { return !w.window || w.window == &window; });
}

// A new request from a window replaces its own queued one. Only another window's active request
// makes it wait, with its timer disabled so its ticks poll nothing; the active window itself
// restarts directly.
void WebRequests::StartRequest(RequestControls& window, RequestKind kind, const QString& address) {
    dropWaiting(window);
    if (RequestOut() && m_active != &window) {
        qCDebug(lcWeb) << "the" << kindName(kind) << "waits for the" << kindName(m_activeKind);
        window.Timer1.setEnabled(false);
        m_waiting.append(Waiter{&window, kind, address});
        return;
    }
    beginRequest(window, kind, address);
}

void WebRequests::beginRequest(RequestControls& window, RequestKind kind, const QString& address) {
    qCDebug(lcWeb) << "starting the" << kindName(kind);
    m_active = &window;
    m_activeKind = kind;
    // Warns only once per object, on the first plain-http address.
    if (!m_warnedPlainHttp && address.startsWith(u"http://", Qt::CaseInsensitive)) {
        m_warnedPlainHttp = true;
        qCWarning(lcWeb) << "the web host is a plain http:// address: the account requests send the passwords and"
                            " the request token unencrypted";
    }
    // Enabling Timer1 below is what makes RequestOut true; its interval stays 0 until
    // continueStart has started the workers.
    m_state.PollTicks = 0;
    window.listURL.clear();
    window.txtSavePath = saveFolder();
    window.listURL.append(address);
    window.Timer1.setEnabled(true);
    switch (kind) {
    case RequestKind::AccountTest:
        m_state.AccountTestPending = true;
        break;
    case RequestKind::AccountCreate:
        m_state.AccountCreatePending = true;
        break;
    case RequestKind::AutoUpdate:
    case RequestKind::ManualUpdate:
        // A version check clears both account flags; an account request leaves the other flags as
        // they were.
        m_state.AutoUpdatePending = kind == RequestKind::AutoUpdate;
        m_state.ManualUpdatePending = kind == RequestKind::ManualUpdate;
        m_state.AccountTestPending = false;
        m_state.AccountCreatePending = false;
        break;
    }
    StartDownloads(window);
}

// Starts the first waiting request whose window still exists, unless a request is out again (a view may have
// started one from its outcome handler).
void WebRequests::startNextWaiting() {
    // Skips entries whose window is gone; once one begins, RequestOut is true and the loop ends.
    while (!RequestOut() && !m_waiting.isEmpty()) {
        const Waiter next = m_waiting.takeFirst();
        if (next.window)
            beginRequest(*next.window, next.kind, next.address);
    }
}

// Any window may cancel, but only the active one loses its reply file and lets the next waiting
// request start.
void WebRequests::CancelRequest(RequestControls& window) {
    dropWaiting(window);
    window.Timer1.setEnabled(false);
    if (m_active != &window)
        return;
    qCDebug(lcWeb) << "the" << kindName(m_activeKind) << "is given up";
    m_active = nullptr;
    stopPoll(window);
    DeleteFileQuietly(m_state.ReplyFile);
    startNextWaiting();
}

// Ends everything without calling any view.
void WebRequests::StopAll() {
    m_waiting.clear();
    m_waitTimer.stop();
    m_starting = nullptr;
    if (RequestOut())
        stopPoll(*m_active);
    m_active = nullptr;
    discardWorkers();
}

// Every address targets ReplyFileName in the folder; repeats get numbered names, e.g. two
// addresses give "Wizard.Log" and "Wizard(1).Log". m_state.ReplyFile is always the unnumbered
// file, so only that reply is interpreted.
void WebRequests::PrepareTargets(RequestControls& window) {
    window.listSave.clear();
    const QString folder = TrimTrailingSeparator(window.txtSavePath);
    for (qsizetype i = 0; i < window.listURL.size(); ++i) {
        const QString path = folder + u'/' + ReplyFileName;
        // No reply of an earlier request may be taken for the new one.
        DeleteFileQuietly(path);
        m_state.ReplyFile = path;
        QString target = path;
        for (int n = 1; ListContains(window.listSave, target); ++n)
            target = NumberedTarget(path, n);
        if (target != path)
            DeleteFileQuietly(target);
        window.listSave.append(target);
    }
}

// True while the last started worker's target is still missing or empty; once it is finished the
// flag clears for good.
bool WebRequests::DownloadPending() {
    if (!m_downloadInProgress)
        return false;
    if (TargetFinished(m_workerPath)) {
        m_downloadInProgress = false;
        return false;
    }
    return true;
}

void WebRequests::StartDownloads(RequestControls& window) {
    if (window.listURL.isEmpty())
        return;
    PrepareTargets(window);
    // Interval 0 keeps the poll timer silent while workers are being started.
    window.Timer1.setInterval(0);
    discardWorkers();
    m_downloadInProgress = false;
    m_starting = &window;
    m_nextIndex = 0;
    m_waitTimer.stop();
    continueStart();
}

// Starts the workers from m_nextIndex on. While an earlier download is still running it returns and m_waitTimer
// brings it back; a download that has not finished after nine poll intervals is no longer waited for.
void WebRequests::continueStart() {
    RequestControls* window = m_starting;
    if (!window) {
        m_waitTimer.stop();
        return;
    }
    const qsizetype last = window->listURL.size() - 1;
    while (m_nextIndex <= last && m_nextIndex < window->listSave.size()) {
        const qsizetype i = m_nextIndex;
        const QString target = window->listSave.at(i);
        // A target already on disk is not fetched again.
        if (FileExistsAt(target)) {
            ++m_nextIndex;
            continue;
        }
        // The first address never waits, since m_downloadInProgress was cleared; each later one
        // waits at most MaxPollTicks + 1 poll intervals from the previous start.
        if (DownloadPending() && !m_waitLimit.hasExpired()) {
            if (!m_waitTimer.isActive())
                m_waitTimer.start();
            return;
        }
        m_waitTimer.stop();
        // Before every address but the last, the running workers are ended, from the highest
        // position down.
        if (i != last && m_workers) {
            for (int n = m_workers->Count(); n >= 1; --n)
                m_workers->TerminateThread(n);
        }
        m_downloadInProgress = true;
        m_workerPath = target;
        const QByteArray url = window->listURL.at(i).toUtf8();
        // The CA file is asked for at each start; with no callback set, only the system bundle
        // libcurl was built with is trusted.
        const DownloadTrust trust{m_caFile ? m_caFile() : QString(), {}};
        workers().CreateNewThread(
            0, [url, target, trust](std::stop_token stop) { DownloadUrlToFile(url, target, stop, trust); });
        m_waitLimit = QDeadlineTimer(qint64(MaxPollTicks + 1) * m_pollInterval);
        ++m_nextIndex;
    }
    m_waitTimer.stop();
    m_starting = nullptr;
    // Polling begins only once every worker is started.
    window->Timer1.setInterval(m_pollInterval);
}

// A missing or unreadable reply file counts as failure and leaves the label untouched; with
// wizardLabel false the verdict's text is not used.
bool WebRequests::InterpretReply(QStringView language, bool wizardLabel) {
    const std::optional<QString> reply = ReadReplyText(m_state.ReplyFile);
    if (!reply)
        return false;
    const ReplyVerdict verdict = InterpretReplyText(*reply, language);
    if (m_wizard && wizardLabel) {
        if (verdict.label == ReplyVerdict::Label::Shown)
            m_wizard->showRequestError(verdict.text);
        else if (verdict.label == ReplyVerdict::Label::Hidden)
            m_wizard->hideRequestError();
    }
    return verdict.success;
}

void WebRequests::stopPoll(RequestControls& window) {
    window.Timer1.setInterval(0);
    window.Timer1.setEnabled(false);
    m_state.PollTicks = 0;
    discardWorkers();
}

void WebRequests::PollRequest(RequestControls& window, Caller caller, QStringView languageCode) {
    // A stray tick disables the timer so it stops firing.
    if (m_active != &window || !window.Timer1.isEnabled()) {
        // A tick of a window that has no request out: its poll has nothing to wait for.
        window.Timer1.setInterval(0);
        window.Timer1.setEnabled(false);
        return;
    }
    const QString language = languageCode.toString(); // the views' handlers may change what the view points at
    ++m_state.PollTicks;
    qsizetype finished = 0;
    for (const QString& target : std::as_const(window.listSave)) {
        if (TargetFinished(target))
            ++finished;
    }
    const RequestKind kind = m_activeKind;
    // A target counts only when it holds bytes: a 0-byte file keeps the poll going until the
    // timeout.
    if (finished >= window.listSave.size()) {
        // Cleared before the views run so a handler can start a new request at once.
        m_active = nullptr;
        stopPoll(window);
        // A version check's reply is no business of the wizard's error label.
        const bool account = kind == RequestKind::AccountTest || kind == RequestKind::AccountCreate;
        dispatchOutcome(kind, language, InterpretReply(language, account));
        startNextWaiting();
    } else if (m_state.PollTicks > MaxPollTicks) {
        m_active = nullptr;
        timeOut(window, caller, language);
        startNextWaiting();
    }
}

// The request state is settled and the reply file deleted before any view is called, so a view may start the next
// request (or close its window) from its handler.
void WebRequests::dispatchOutcome(RequestKind kind, QStringView language, bool success) {
    // Pending flags clear only on success; a failed account request stays pending.
    if (success && kind == RequestKind::AccountTest)
        m_state.AccountTestPending = false;
    if (success && kind == RequestKind::AccountCreate)
        m_state.AccountCreatePending = false;
    qCDebug(lcWeb) << "the" << kindName(kind) << "finished, success:" << success;
    DeleteFileQuietly(m_state.ReplyFile);

    // Both texts are looked up for every kind, though only the update cases use them.
    const QString newVersion = Lookup(Msg::msgNewVersionFound, language);
    const QString upgradeLink = Lookup(Msg::msgUpgradeFromHere, language);
    switch (kind) {
    case RequestKind::AccountTest:
        if (m_wizard) {
            m_wizard->enableIdentityButtons();
            if (success)
                m_wizard->accountTestSucceeded();
        }
        break;
    case RequestKind::AccountCreate:
        if (m_wizard) {
            m_wizard->enableMailAccountButtons();
            if (success)
                m_wizard->accountCreated();
        }
        break;
    case RequestKind::AutoUpdate:
        if (m_update) {
            // Only an unsuccessful automatic check shows the window, with the upgrade link; a
            // successful one shows nothing.
            if (!success)
                m_update->showUpdateWindow(newVersion, upgradeLink);
            m_update->enableUpdateMenu();
        }
        break;
    case RequestKind::ManualUpdate:
        if (m_update) {
            if (success)
                m_update->showUpdateWindow(Lookup(Msg::msgLatestVersion, language), QString());
            else
                m_update->showUpdateWindow(newVersion, upgradeLink);
            m_update->enableUpdateMenu();
        }
        break;
    }
}

// The caller, not the request kind, picks the view that hears of the timeout.
void WebRequests::timeOut(RequestControls& window, Caller caller, QStringView language) {
    qCDebug(lcWeb) << "request timed out";
    DeleteFileQuietly(m_state.ReplyFile);
    stopPoll(window);
    const QString noInternet = Lookup(Msg::msgNoInternet, language);
    if (caller == Caller::Wizard) {
        if (m_wizard)
            m_wizard->requestTimedOut(noInternet);
    } else if (m_update) {
        // With automatic updates on, a check that gets no answer stays silent.
        if (!m_update->automaticUpdatesTicked())
            m_update->showNoInternetNotice(noInternet);
        m_update->enableUpdateMenu();
    }
}

} // namespace postern

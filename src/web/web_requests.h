#pragma once

#include "web/downloads.h"
#include "web/request_controls.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace postern {

class UpdateRequestView;
class WizardRequestView;

// Whose Timer1 ticked: decides what a time-out does.
enum class Caller { Main, Wizard };

enum class RequestKind { AccountTest, AccountCreate, AutoUpdate, ManualUpdate };

// The state of the one outstanding web request, shared by the wizard and the main window.
struct RequestState {
    QString ReplyFile;    // the reply file of the current request
    qint16 PollTicks = 0; // poll ticks since the request started
    bool AccountTestPending = false;
    bool AccountCreatePending = false;
    bool AutoUpdatePending = false;
    bool ManualUpdatePending = false;

    // PollTicks := 0 and every pending flag false (the wizard's load does this while no request is out).
    void reset() { *this = RequestState{ReplyFile}; }
};

// The program's web requests: download workers, the request state and the completion dispatcher. One object
// for the whole program, made by the composition root; the windows hand it their RequestControls and register
// the views that carry out the outcomes. Everything here runs on the user-interface thread; the only other
// threads are the download workers, which are ended (cancelled and joined) whenever Workers is discarded.
class WebRequests final : public QObject {
    Q_OBJECT

public:
    // saveFolder: where the reply files go; empty means the cache folder (created 0700).
    explicit WebRequests(QString saveFolder = {}, QObject* parent = nullptr);
    ~WebRequests() override;

    RequestState& state() { return m_state; }
    const RequestState& state() const { return m_state; }

    // The views that carry out outcomes; set to nullptr before the view is destroyed.
    void setWizardView(WizardRequestView* view) { m_wizard = view; }
    void setUpdateView(UpdateRequestView* view) { m_update = view; }

    // The folder that stands in for the Windows directory; created 0700.
    QString saveFolder() const;

    // Where the CaFile setting comes from: asked as each download starts, so an edited setting counts from the
    // next request on. Without it, https downloads trust the system's certificates alone.
    void setCaFileSource(std::function<QString()> caFile) { m_caFile = std::move(caFile); }

    // The requester's start steps: PollTicks := 0; listURL := address; txtSavePath := the save folder; Timer1
    // enabled; the pending flags of kind (the wizard's requests set only their own flag, the version checks set
    // their own and clear the other three); StartDownloads. The wizard disables the page's buttons before this.
    // One request is out at a time: while another window's request is out, this one waits (its Timer1 off) and
    // starts when that one has ended; a window's later start replaces its own waiting or running request.
    // The first request of the run to a plain http:// address warns in the log that passwords and the token go
    // out unencrypted.
    void StartRequest(RequestControls& window, RequestKind kind, const QString& address);
    // The window gives up its request: a waiting one is dropped; a running one is stopped (its download cancelled,
    // its reply file deleted) and the next waiting request starts.
    void CancelRequest(RequestControls& window);
    // The program ends: every waiting request is dropped and the running one stopped; nothing starts any more.
    void StopAll();
    // True while a request is out (started and not yet ended).
    bool RequestOut() const;
    // True while window's request waits for another window's request to end.
    bool Waiting(const RequestControls& window) const;

    // Fills listSave, deletes stale reply files and starts one worker per address in order, each after the one
    // before has finished; Timer1's interval becomes the poll interval once every worker has started.
    void StartDownloads(RequestControls& window);
    void PrepareTargets(RequestControls& window);
    // True while the download last started has not finished.
    bool DownloadPending();
    // The current workers, or nullptr after they were discarded.
    clsThreadings* Workers() const { return m_workers.get(); }
    // Ends every worker (a download still running is cancelled, its partial file removed).
    void discardWorkers();

    // Reads ReplyFile, writes the wizard's error label (when a wizard view is set and wizardLabel) and gives
    // success. An unreadable file gives false and changes nothing.
    bool InterpretReply(QStringView language, bool wizardLabel = true);
    // One tick of the window's Timer1.
    void PollRequest(RequestControls& window, Caller caller, QStringView language);

    // The poll interval (1000 ms); tests shorten it. The wait for an earlier download when several addresses are
    // given ends after nine poll intervals.
    void setPollInterval(int ms) { m_pollInterval = ms; }
    int pollInterval() const { return m_pollInterval; }

    static constexpr int DefaultPollIntervalMs = 1000;
    // The ninth tick without a complete reply ends the request.
    static constexpr int MaxPollTicks = 8;

private:
    struct Waiter {
        QPointer<RequestControls> window;
        RequestKind kind;
        QString address;
    };

    void beginRequest(RequestControls& window, RequestKind kind, const QString& address);
    void dropWaiting(const RequestControls& window);
    void startNextWaiting();
    clsThreadings& workers();
    void continueStart();
    void stopPoll(RequestControls& window);
    void dispatchOutcome(RequestKind kind, QStringView language, bool success);
    void timeOut(RequestControls& window, Caller caller, QStringView language);

    QString m_saveFolder;
    RequestState m_state;
    std::unique_ptr<clsThreadings> m_workers;
    bool m_downloadInProgress = false;
    QString m_workerPath;
    WizardRequestView* m_wizard = nullptr;
    UpdateRequestView* m_update = nullptr;
    int m_pollInterval = DefaultPollIntervalMs;
    std::function<QString()> m_caFile;
    bool m_warnedPlainHttp = false;

    // The window whose request is out, and what that request is; the requests waiting for their turn, in order.
    QPointer<RequestControls> m_active;
    RequestKind m_activeKind = RequestKind::AccountTest;
    QList<Waiter> m_waiting;

    // A start of several downloads that waits for the previous one.
    QPointer<RequestControls> m_starting;
    qsizetype m_nextIndex = 0;
    QDeadlineTimer m_waitLimit;
    QTimer m_waitTimer;
};

} // namespace postern

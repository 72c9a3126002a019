#pragma once

#include "web/downloads.h"
#include "web/request_controls.h"

#include <QDeadlineTimer>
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

    // PollTicks := 0 and every pending flag false (the wizard's load does this).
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
    // The first request of the run to a plain http:// address warns in the log that passwords and the token go
    // out unencrypted.
    void StartRequest(RequestControls& window, RequestKind kind, const QString& address);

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

    // Reads ReplyFile, writes the wizard's error label (when a wizard view is set) and gives success. An unreadable
    // file gives false and changes nothing.
    bool InterpretReply(QStringView language);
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
    clsThreadings& workers();
    void continueStart();
    void stopPoll(RequestControls& window);
    void dispatchOutcome(QStringView language, bool success);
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

    // A start of several downloads that waits for the previous one.
    QPointer<RequestControls> m_starting;
    qsizetype m_nextIndex = 0;
    QDeadlineTimer m_waitLimit;
    QTimer m_waitTimer;
};

} // namespace postern

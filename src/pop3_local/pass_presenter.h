#pragma once

#include "pop3_local/session_event.h"
#include "pop3_upstream/pass_event.h"

#include <QString>

#include <functional>

namespace postern {

class ProgressView;
class PopupView;

// Shows what the mail check reports: turns the upstream pass's and the local sessions' events into
// the progress window's steps, the popups and the TimerDelay (the progress window's delayed close),
// with the texts in the current language. Views may be null (no windows).
class PassPresenter {
public:
    // timerDelay: start (true) or stop (false) the delayed close of the progress window.
    PassPresenter(ProgressView* progress, PopupView* popup, std::function<void(bool start)> timerDelay);

    void setLanguage(const QString& code) { m_language = code; } // read at each event
    const QString& language() const { return m_language; }

    void show(const PassEvent& event);
    void show(const SessionEvent& event);

private:
    QString found(int count) const;
    QString hasMessages(int count) const;
    void step(const QString& text, double done, double total);
    void label(const QString& text);
    void popup(const QString& text2, const QString& text3, int duration = 5);
    void timerDelay(bool start);

    ProgressView* m_progress;
    PopupView* m_popup;
    std::function<void(bool start)> m_timerDelay;
    QString m_language = QStringLiteral("en");
    bool m_plainNoticeShown = false; // the popup about an unencrypted login: once a run
};

} // namespace postern

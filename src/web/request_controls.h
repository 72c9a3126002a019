#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace postern {

// The poll timer of a requesting window. Like the windows' own timers it ticks only while it is enabled and its
// interval is above 0; setting the interval while it ticks starts the count afresh.
class PollTimer final : public QObject {
    Q_OBJECT

public:
    explicit PollTimer(QObject* parent = nullptr);

    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setInterval(int ms);
    int interval() const { return m_interval; }
    bool isTicking() const { return m_timer.isActive(); }

signals:
    void timeout();

private:
    void apply();

    QTimer m_timer;
    bool m_enabled = false;
    int m_interval = 0;
};

// The hidden request controls that a requesting window (the main window, the wizard) owns: the addresses to fetch,
// their target files, the save folder and the poll timer whose ticks the window forwards to PollRequest.
class RequestControls final : public QObject {
    Q_OBJECT

public:
    explicit RequestControls(QObject* parent = nullptr) : QObject(parent) {}

    QStringList listURL;  // filled by the requester
    QStringList listSave; // one target per address, filled by PrepareTargets
    QString txtSavePath;  // folder of the targets, filled by the requester
    PollTimer Timer1;
};

} // namespace postern

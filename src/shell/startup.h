#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace postern {

class SettingsStore;
class SingleInstance;

// The single-instance test, run before any window exists. True when this copy may run (it then holds the lock).
// When another running copy holds it, refuse is called with msgAnotherCopyRunning in the stored language
// (English when none is stored) and false is returned; nothing is written to the settings.
bool SingleInstanceTest(const SettingsStore& settings, SingleInstance& instance,
                        const std::function<void(const QString&)>& refuse);

// The refusal as the program shows it: a modal message box with the critical icon, before the event loop runs.
void ShowAnotherCopyRunning(const QString& text);

// Turns SIGTERM, SIGINT and SIGHUP (the desktop session ending, a service manager stopping the program) into a
// signal on the event loop, so the program ends as its Exit entry ends it. One object per process.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace postern

// The port notice at rest: the program's CPU time and timer wake-ups while the notice stands shown and nobody
// touches it. Run it on the desktop's platform (Xvfb will do): postern-notice-idle [seconds to measure, default 10].
// It waits for the circles to come to rest first, then measures; the target is at most 0.05 s per 10 s.
#include "platform/settings.h"
#include "platform/systemservices.h"
#include "shell/frm_port.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <ctime>

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Counts the timer events the program receives: each is a wake-up of the event loop.
class TimerCounter final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    QTemporaryDir dir;
    postern::SettingsStore settings(dir.filePath(QStringLiteral("settings.reg")), dir.filePath(QStringLiteral("a")));
    postern::SystemRandomSource random;
    postern::Frm_Port notice(settings, random);
    notice.portFallback(QStringLiteral("en"), 110, 6110);

    TimerCounter counter;
    app.installEventFilter(&counter);
    double startCpu = 0;
    int startTimers = 0;
    const int settleMs = 8000; // longer than the circles' drift after the notice shows
    // For comparison, the first 4 s, while the circles drift.
    const double shownCpu = cpuSeconds();
    QTimer::singleShot(4000, [&] {
        QTextStream(stdout) << "notice shown, circles drifting: " << (cpuSeconds() - shownCpu) << " s CPU and "
                            << counter.count << " timer events in the first 4 s\n";
    });
    QTimer::singleShot(settleMs, [&] {
        startCpu = cpuSeconds();
        startTimers = counter.count;
    });
    QTimer::singleShot(settleMs + seconds * 1000, [&] {
        const double cpu = cpuSeconds() - startCpu;
        const int wakeUps = counter.count - startTimers;
        QTextStream(stdout) << "notice shown, at rest: " << cpu << " s CPU and " << wakeUps << " timer events in "
                            << seconds << " s (" << cpu * 10.0 / seconds << " s per 10 s; target <= 0.05)\n";
        app.quit();
    });
    return app.exec();
}

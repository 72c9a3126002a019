#pragma once

#include "platform/services.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <chrono>

// Stand-ins for the platform services (clock, online check, browser, random source, sound) that tests hand to the
// objects under test in place of the real ones.
namespace postern::test {

// Stands at the time it was given until the test moves it on, so a test decides when a day or a timeout passes.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void advance(std::chrono::milliseconds by) { m_now = m_now.addMSecs(by.count()); }

private:
    QDateTime m_now;
};

// Online until the test says otherwise.
class FakeOnlineCheck final : public OnlineCheck {
public:
    bool isOnline() const override { return online; }
    bool online = true;
};

// Keeps every address the program asked the desktop to open, in order.
class RecordingBrowser final : public BrowserOpener {
public:
    void open(const QUrl& address) override { opened.append(address); }
    QList<QUrl> opened;
};

// Hands out scripted numbers in order, then the fallback; counts every draw.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(double fallback = 0.5) : m_fallback(fallback) {}
    void script(QList<double> values) { m_values = std::move(values); }
    double next() override {
        ++draws;
        return m_values.isEmpty() ? m_fallback : m_values.takeFirst();
    }
    int remaining() const { return int(m_values.size()); }
    int draws = 0;

private:
    QList<double> m_values;
    double m_fallback;
};

// A fixed, well-spread sequence, so circles and windows land in the same places every run.
class SteppingRandom final : public RandomSource {
public:
    double next() override {
        m_x = (m_x * 7919 + 104729) % 10007;
        return double(m_x) / 10007.0;
    }

private:
    long m_x = 1;
};

// Keeps the name of every sound file played, in order.
class RecordingSound final : public SoundPlayer {
public:
    void play(const QString& file) override { played << file; }
    QStringList played;
};

} // namespace postern::test

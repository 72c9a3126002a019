#pragma once

#include "platform/services.h"

#include <QList>
#include <QStringList>

// Stand-ins for the platform services the notification windows take.

// Hands out scripted numbers in order, then the fallback; counts every draw.
class ScriptedRandom final : public postern::RandomSource {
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

class RecordingSound final : public postern::SoundPlayer {
public:
    void play(const QString& file) override { played << file; }
    QStringList played;
};

class FakeOnline final : public postern::OnlineCheck {
public:
    bool isOnline() const override { return online; }
    bool online = true;
};

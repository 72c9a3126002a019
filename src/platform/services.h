#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace postern {

// Platform services that tests replace. Each is handed to the objects that need it; none is global.

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // local time
};

class OnlineCheck {
public:
    virtual ~OnlineCheck() = default;
    virtual bool isOnline() const = 0;
};

class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    virtual void open(const QUrl& address) = 0;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual double next() = 0; // uniform in [0, 1)
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString& file) = 0; // silent where there is no sound device
};

} // namespace postern

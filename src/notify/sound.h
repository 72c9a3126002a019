#pragma once

#include "platform/services.h"

#include <memory>

namespace postern {

// Plays the alert through the desktop's sound service (Qt Multimedia). Playback runs on its own; play()
// returns at once. Without a sound device, or in a build without Qt Multimedia, it stays silent.
class AlertSoundPlayer final : public SoundPlayer {
public:
    AlertSoundPlayer();
    ~AlertSoundPlayer() override;
    // A path, or a resource path starting with ":".
    void play(const QString& file) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Plays nothing (for the offscreen platform and for tests that do not listen).
class SilentSoundPlayer final : public SoundPlayer {
public:
    void play(const QString&) override {}
};

} // namespace postern

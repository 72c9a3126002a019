#include "notify/sound.h"

#include "notify/notify_logging.h"

#include <QUrl>

#ifdef POSTERN_HAVE_MULTIMEDIA
#include <QSoundEffect>
#endif

namespace postern {

struct AlertSoundPlayer::Private {
#ifdef POSTERN_HAVE_MULTIMEDIA
    std::unique_ptr<QSoundEffect> effect;
#endif
};

AlertSoundPlayer::AlertSoundPlayer() : d(std::make_unique<Private>()) {}

AlertSoundPlayer::~AlertSoundPlayer() = default;

void AlertSoundPlayer::play(const QString& file) {
#ifdef POSTERN_HAVE_MULTIMEDIA
    // Made on first use, so a program that never plays a sound never opens the sound service.
    if (!d->effect)
        d->effect = std::make_unique<QSoundEffect>();
    const QUrl source =
        file.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + file) : QUrl::fromLocalFile(file);
    if (d->effect->source() != source)
        d->effect->setSource(source);
    // Plays once loaded; a missing device leaves it in its error state, silently.
    d->effect->play();
    qCDebug(lcNotify) << "alert sound" << source << "status" << d->effect->status();
#else
    qCDebug(lcNotify) << "no sound support in this build; alert" << file << "not played";
#endif
}

} // namespace postern

#pragma once

#include "notify/ven.h"
#include "platform/views.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace postern {

class LanguageSetting;
class RandomSource;
class SoundPlayer;

// The program's popups: every notice closes the popup on display and opens a fresh Ven. The new one rises
// only once the old one has shrunk away, so at most one stands in the corner.
class PopupManager final : public QObject, public PopupView {
    Q_OBJECT
public:
    // language is CurrentLanguage; random, sound and language must outlive the manager's popups.
    PopupManager(RandomSource& random, SoundPlayer& sound, const LanguageSetting& language, QObject* parent = nullptr);
    ~PopupManager() override;

    void ClosePopup() override;
    void load(const QString& Text1, const QString& Text2, const QString& Text3, int Opcion, int Duracion,
              int Sound) override;

    // The frame of a window in the corner that popups loaded from now on rise above rather than cover (empty: none).
    void setKeepClear(std::function<QRect()> frame) { m_shared->keepClear = std::move(frame); }

    // The popup most recently created; null once it has been closed.
    Ven* CurrentPopup() const;
    // The current popup's hidden count label: empty unless a popup is on display (the tray's test).
    QString Lcont() const;
    int PopupCount() const { return m_shared->PopupCount; }
    int PopupSound() const { return m_shared->PopupSound; }

private:
    std::shared_ptr<PopupShared> m_shared;
    QPointer<Ven> m_current;
    QPointer<Ven> m_closing; // shrinking away; the next popup waits for it
};

} // namespace postern

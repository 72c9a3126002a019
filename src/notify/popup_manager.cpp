#include "notify/popup_manager.h"

#include "notify/look.h"

namespace postern {

PopupManager::PopupManager(RandomSource& random, SoundPlayer& sound, const LanguageSetting& language, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<PopupShared>()) {
    m_shared->random = &random;
    m_shared->sound = &sound;
    m_shared->language = &language;
    m_shared->alertSound = PicturePath(QStringLiteral("newalert.wav"));
}

PopupManager::~PopupManager() {
    // Popups are top-level windows of their own; none outlives the object that made them. The waiting popup
    // goes first: deleting the closing one would otherwise start showing it from a half-destroyed manager.
    delete m_current.data();
    delete m_closing.data();
}

void PopupManager::ClosePopup() {
    Ven* popup = m_current.data();
    m_current = nullptr;
    if (!popup || !popup->isLoaded())
        return;
    popup->releaseCount();
    popup->CloseFrm(50);
    if (popup->isLoaded())
        m_closing = popup;
    m_shared->PopupCount = 0;
}

void PopupManager::load(const QString& Text1, const QString& Text2, const QString& Text3, int Opcion, int Duracion,
                        int Sound) {
    if (m_current && m_current->isLoaded())
        ClosePopup();
    auto* popup = new Ven(m_shared);
    if (m_closing && m_closing->isLoaded())
        popup->setPredecessor(m_closing);
    m_current = popup;
    popup->load(Text1, Text2, Text3, Opcion, Duracion, Sound);
}

Ven* PopupManager::CurrentPopup() const {
    return m_current.data();
}

QString PopupManager::Lcont() const {
    return m_current ? m_current->LcontText() : QString();
}

} // namespace postern

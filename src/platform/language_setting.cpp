/*
 * Holds the current language code, optionally backed by a settings store: choose() stores it,
 * updates it and announces it, while store() only writes it.
 */
#include "platform/language_setting.h"

#include "platform/settings.h"

#include <utility>

namespace postern {

LanguageSetting::LanguageSetting(SettingsStore& settings, QObject* parent)
    : QObject(parent), m_settings(&settings), m_code(settings.text(Setting::Language)) {}

LanguageSetting::LanguageSetting(QString code, QObject* parent) : QObject(parent), m_code(std::move(code)) {}

void LanguageSetting::choose(const QString& code) {
    store(code);
    m_code = code;
    emit changed(m_code);
}

// The in-memory constructor leaves m_settings null, so nothing is written.
void LanguageSetting::store(const QString& code) {
    if (m_settings)
        m_settings->set(Setting::Language, code);
}

} // namespace postern

#pragma once

#include <QObject>
#include <QString>

namespace postern {

class SettingsStore;

// CurrentLanguage, the language the whole program speaks: es, en or de, empty until the user has confirmed one.
// Read from the settings once, when the program starts; from then on this object is the language, and a choice
// changes it in one place: the setting is written and every reader hears of it through changed().
class LanguageSetting final : public QObject {
    Q_OBJECT

public:
    // The stored language (SettingsStore::text of Setting::Language). settings must outlive this object.
    explicit LanguageSetting(SettingsStore& settings, QObject* parent = nullptr);
    // A language held in memory only, never stored: for a window shown on its own.
    explicit LanguageSetting(QString code = {}, QObject* parent = nullptr);

    QString code() const { return m_code; }

    // The user's choice: it is stored and becomes the language spoken. changed() follows every choice, also one
    // that confirms the language already spoken, so that every reader puts its texts up again.
    void choose(const QString& code);
    // Stores code without making it the language spoken (yet): the language list's selection, which the next
    // start takes up if the program ends before the choice takes effect.
    void store(const QString& code);

signals:
    void changed(const QString& code);

private:
    SettingsStore* m_settings = nullptr;
    QString m_code;
};

} // namespace postern

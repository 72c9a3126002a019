#pragma once

#include "catalogue/catalogue.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace postern {

class ClickLabel;
class LanguageSetting;
class RandomSource;
class SettingsStore;

// The options window in the bottom-right corner: the language list, OK, the start-at-log-on and automatic-update
// boxes, and the links to the wizard. Its list is where the user chooses CurrentLanguage, the language the whole
// program speaks (LanguageSetting); it reports what its other controls ask of the rest of the program.
class Frm_main final : public QWidget {
    Q_OBJECT

public:
    // settings, language and random must outlive the window. The autostart entry starts programDir + "/postern".
    Frm_main(SettingsStore& settings, LanguageSetting& language, RandomSource& random, QString programDir,
             QWidget* parent = nullptr);
    ~Frm_main() override;

    // Start-up: placed in the corner, hidden, painted, and the texts of CurrentLanguage loaded.
    void load();
    // The first start: the window in English, without the create-account link, for the user to choose a language.
    void showFirstStart();

    // The texts of code on the window.
    void RefreshControl(const QString& code);
    // Refills the language list for code, selects it, and loads both boxes from the settings.
    void RefreshCombo(const QString& code);
    // Restores the window: normal state, in the bottom-right corner, in front.
    void showOptions();
    // Puts the window out of the way: hidden while the tray icon stands for it, otherwise minimised, so that
    // something of the program stays within the user's reach.
    void putAway();
    // Tells whether a tray icon is on screen; without one the window is never hidden by minimising or closing.
    void setTrayPresent(std::function<bool()> present) { m_trayPresent = std::move(present); }
    // The program ends: the window's timers stop.
    void stopTimers();

    QString CurrentLanguage() const;
    // The "Automatically Download Updates" box Check1.
    bool automaticUpdatesTicked() const;

signals:
    // The language label or the create-account link was clicked, or OK was pressed before the wizard was done.
    void wizardRequested();
    // OK was pressed with the wizard done: the local service restarts.
    void reloadRequested();
    // Exit was pressed: the button stands on the window only while no tray icon offers the menu's Exit.
    void exitRequested();
    // The diagnostics button's "open the log folder".
    void logFolderRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void placeInCorner();
    QString msg(Msg key, const QString& code) const { return Lookup(key, code); }

    // Control handlers.
    void linkClick();
    void comboSelectionChanged(int position);
    void comboKeyReleased();
    void timerComboTick();
    void command1Click();
    void checkLoadChanged(bool ticked);
    void check1Changed(bool ticked);
    void toggle(QCheckBox* box);
    void buildDiagnostics();
    void copyDiagnostics();

    SettingsStore& m_settings;
    LanguageSetting& m_language;
    RandomSource& m_random;
    QString m_programDir;
    std::function<bool()> m_trayPresent = [] { return false; };

    // Controls.
    ClickLabel* m_labStep1_0 = nullptr;
    ClickLabel* m_labStep1_1 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QPushButton* m_command1 = nullptr;
    QCheckBox* m_checkLoad = nullptr;
    ClickLabel* m_labInicio = nullptr;
    QCheckBox* m_check1 = nullptr;
    ClickLabel* m_labUpdate = nullptr;
    QPushButton* m_cmdExit = nullptr;
    QPushButton* m_cmdDiagnostics = nullptr; // its menu: open the log folder, copy a summary for support

    // The frame size the window was last placed in its corner with. A window manager adds its frame only after
    // the first showing; the corner is worked out again once the frame is known.
    QSize m_placedFrame;

    // Timers.
    QTimer m_timerCircles; // Timer_circles, 50 ms, while the window is on screen and not minimised
    QTimer m_timerCombo;   // Timer_Combo, 1 ms: a choice in the list takes effect once the list is done with it
};

} // namespace postern

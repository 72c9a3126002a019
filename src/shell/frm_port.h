#pragma once

#include "shell/notice_window.h"

class QCheckBox;
class QLabel;

namespace postern {

class SettingsStore;

// The small notice window: the warning that the local POP3 port fell back to 6110 (with a box that keeps it from
// showing again), and the "no Internet" notice of a version check (without the box).
class Frm_Port final : public NoticeWindow {
    Q_OBJECT

public:
    Frm_Port(SettingsStore& settings, RandomSource& random, QWidget* parent = nullptr);

    // The listener could not use its port: Check1 follows Setting::ShowPortNotice; while it is on the warning is
    // shown in language, with its box.
    void portFallback(const QString& language);
    // Lab := text with Lab_Err and Check1 hidden, shown.
    void showNoInternetNotice(const QString& text);

    QLabel* Lab() const { return m_lab; }
    QLabel* Lab_Err() const { return m_labErr; }
    QCheckBox* Check1() const { return m_check1; }

private:
    void check1Changed(bool ticked);

    SettingsStore& m_settings;
    QLabel* m_lab = nullptr;
    QLabel* m_labErr = nullptr;
    QCheckBox* m_check1 = nullptr;
};

} // namespace postern

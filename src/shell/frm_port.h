#pragma once

#include "shell/notice_window.h"

class QCheckBox;
class QLabel;

namespace postern {

class SettingsStore;

// The small notice window: the warning that the local POP3 port fell back to another (with a box that keeps it
// from showing again), and the "no Internet" notice of a version check (without the box). Each is shown at most
// once a run, and neither takes the focus: both come unasked, at start-up or when a mail program connects.
class Frm_Port final : public NoticeWindow {
    Q_OBJECT

public:
    Frm_Port(SettingsStore& settings, RandomSource& random, QWidget* parent = nullptr);

    // The listener could not use failedPort and listens on usedPort: Check1 follows Setting::ShowPortNotice; while
    // it is on, the warning naming both ports is shown in language, with its box, unless it was shown before.
    void portFallback(const QString& language, quint16 failedPort, quint16 usedPort);
    // Lab := text with Lab_Err and Check1 hidden, shown; not again once it has been shown.
    void showNoInternetNotice(const QString& text);

    QLabel* Lab() const { return m_lab; }
    QLabel* Lab_Err() const { return m_labErr; }
    QCheckBox* Check1() const { return m_check1; }

private:
    void check1Changed(bool ticked);

    SettingsStore& m_settings;
    bool m_portNoticeShown = false;
    bool m_noInternetShown = false;
    QLabel* m_lab = nullptr;
    QLabel* m_labErr = nullptr;
    QCheckBox* m_check1 = nullptr;
};

} // namespace postern

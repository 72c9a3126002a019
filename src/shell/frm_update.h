#pragma once

#include "shell/notice_window.h"

class QLabel;

namespace postern {

// The outcome of a version check: a message and, when a newer version exists, a link to the download page.
class Frm_update final : public NoticeWindow {
    Q_OBJECT

public:
    explicit Frm_update(RandomSource& random, QWidget* parent = nullptr);

    // Lab := message; the link Lab1 := linkText and visible, or hidden when linkText is empty; shown.
    void showOutcome(const QString& message, const QString& linkText);

    QLabel* Lab() const { return m_lab; }
    QLabel* Lab1() const { return m_lab1; }

signals:
    // The link was clicked: the owner opens the language's start page; the window stays open.
    void Lab1Clicked();

private:
    QLabel* m_lab = nullptr;
    QLabel* m_lab1 = nullptr;
};

} // namespace postern

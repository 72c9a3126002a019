#include "shell/notice_window.h"

#include "notify/effects.h"
#include "notify/look.h"
#include "notify/placement.h"
#include "shell/startup.h"

#include <QLabel>

namespace postern {

NoticeWindow::NoticeWindow(const QString& name, RandomSource& random, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_random(random) {
    setObjectName(name);
    setWindowTitle(QStringLiteral("KorvaMAIL POP3Retriever"));
    setWindowIcon(ProgramIcon());
    setFixedSize(Px(WidthTw), Px(HeightTw));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    CreateFirstCircle(this);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Img_logo"));
    const QPixmap logoPicture = Picture(QStringLiteral("logo.png"));
    logo->setPixmap(logoPicture);
    logo->setGeometry(width() - logoPicture.width() - Px(90), Px(60), logoPicture.width(), logoPicture.height());

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap small = Picture(QStringLiteral("icon-16.png"));
    image1->setPixmap(small);
    image1->setGeometry(logo->x() - small.width() - Px(90), height() - small.height() - Px(90), small.width(),
                        small.height());

    PaintProgramGradient(this);
    ScatterCircles(this, WidthTw, HeightTw, m_random);

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(50);
    connect(&m_timer1, &QTimer::timeout, this, &NoticeWindow::moveCircles);
}

void NoticeWindow::showNotice() {
    // A notice that comes of its own accord (Qt::WA_ShowWithoutActivating) does not take the keyboard from
    // whatever the user is typing into.
    ShowInFront(*this, !isVisible(), [this] { centre(); });
}

void NoticeWindow::centre() {
    move(Centred(AvailableArea(), frameGeometry().size()));
}

void NoticeWindow::showEvent(QShowEvent* event) {
    m_timer1.start();
    QWidget::showEvent(event);
}

void NoticeWindow::hideEvent(QHideEvent* event) {
    m_timer1.stop();
    QWidget::hideEvent(event);
}

void NoticeWindow::moveCircles() {
    MoveCircles(this, WidthTw, HeightTw, m_random);
}

} // namespace postern

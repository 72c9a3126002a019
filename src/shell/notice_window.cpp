#include "shell/notice_window.h"

#include "catalogue/catalogue.h"
#include "notify/access.h"
#include "notify/effects.h"
#include "notify/look.h"
#include "notify/placement.h"
#include "shell/startup.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace postern {

namespace {

// The circles drift this long after the notice shows or the user comes to it, then rest.
constexpr int CirclesRestAfterMs = 5000;

} // namespace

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
    // The texts stand on the notice's own white and light blue, whatever the desktop's colours.
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    CreateFirstCircle(this);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Img_logo"));
    const QPixmap logoPicture = Picture(QStringLiteral("logo.png"));
    logo->setPixmap(logoPicture);
    const QSize logoSize = logoPicture.deviceIndependentSize().toSize();
    logo->setGeometry(width() - logoSize.width() - Px(90), Px(60), logoSize.width(), logoSize.height());
    HideFromAssistiveTech(logo);

    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    // The program's own icon, drawn sharp at the screen's density.
    const QPixmap small = ProgramIcon().pixmap(16, 16);
    image1->setPixmap(small);
    image1->setGeometry(logo->x() - 16 - Px(90), height() - 16 - Px(90), 16, 16);
    HideFromAssistiveTech(image1);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("Cmd_close"));
    m_close->setIcon(QIcon(Picture(QStringLiteral("close.png"))));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setGeometry(logo->x() - Px(360), Px(30), Px(300), Px(300));
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    setLanguage(QStringLiteral("en"));

    PaintProgramGradient(this);
    ScatterCircles(this, WidthTw, HeightTw, m_random);

    m_timer1.setObjectName(QStringLiteral("Timer1"));
    m_timer1.setInterval(50);
    m_timer1.setParent(this); // found by name; a member, never deleted by the parent
    connect(&m_timer1, &QTimer::timeout, this, &NoticeWindow::moveCircles);
    // A notice left standing (the user may read it at leisure) comes to rest: no wake-ups while nothing moves.
    RunWhileSeen(this, &m_timer1, CirclesRestAfterMs);
}

void NoticeWindow::setLanguage(const QString& language) {
    const QString close = Lookup(Msg::msgClose, language);
    m_close->setAccessibleName(close);
    m_close->setToolTip(close);
}

void NoticeWindow::keyPressEvent(QKeyEvent* event) {
    // The close button is the notice's default: Enter and Escape both put it away.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NoticeWindow::showNotice() {
    // A notice that comes of its own accord (Qt::WA_ShowWithoutActivating) does not take the keyboard from
    // whatever the user is typing into.
    ShowInFront(*this, !isVisible(), [this] { centre(); });
}

void NoticeWindow::centre() {
    move(Centred(AvailableArea(), frameGeometry().size()));
}

void NoticeWindow::moveCircles() {
    MoveCircles(this, WidthTw, HeightTw, m_random);
}

} // namespace postern

/*
 * Builds the result page. It has a large italic heading, a wrapped message and two detail lines,
 * all hidden at first, plus a checkable eye button for the masked password, also hidden. Only Next
 * is a tab stop. applyTexts gives the buttons their captions and gives the eye button its
 * accessible name and tooltip in the given language.
 */
#include "notify/look.h"
#include "wizard/wizard_controls.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace postern {

namespace {

// An eye, drawn for the button that shows the masked password.
QIcon revealIcon() {
    // The eye is drawn on a transparent 16 by 16 pixmap, so the button's own background shows
    // around it.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = VbColor(ColorLabelBlue);
    painter.setPen(QPen(blue, 1.2));
    QPainterPath lid;
    // The lid is two quadratic curves between (1.5, 8) and (14.5, 8), bending through control
    // points at y 1.5 and y 14.5. A filled circle of radius 2.5 at the centre forms the pupil.
    lid.moveTo(1.5, 8);
    lid.quadTo(8, 1.5, 14.5, 8);
    lid.quadTo(8, 14.5, 1.5, 8);
    painter.drawPath(lid);
    painter.setBrush(blue);
    painter.drawEllipse(QPointF(8, 8), 2.5, 2.5);
    return QIcon(pixmap);
}

} // namespace

ResultPage::ResultPage(QWidget* widget, const WizardControls& controls)
    : WizardPageBase(WizardPage::Result, widget, controls) {
    // The heading uses Arial 18 bold, made italic here, because DesignFont takes no italic flag.
    QFont big = DesignFont(QStringLiteral("Arial"), 18, true);
    big.setItalic(true);
    labels[0] = controls.fittedLabel(widget, QStringLiteral("Lab_step5(0)"), 45, layout::HeadingTopTw, 6930, 420,
                                     Qt::AlignRight | Qt::AlignVCenter, big);
    labels[1] = controls.fittedLabel(widget, QStringLiteral("Lab_step5(1)"), 150, 675, 6630, 960,
                                     Qt::AlignLeft | Qt::AlignTop, DesignFont(QStringLiteral("Arial"), 9.75), true);
    labels[2] = controls.label(widget, QStringLiteral("Lab_step5(2)"), 135, 1650, 0, 0);
    labels[3] = controls.label(widget, QStringLiteral("Lab_step5(3)"), 135, 1965, 0, 0);
    for (size_t i : {size_t(2), size_t(3)})
        labels[i]->setDesignFont(DesignFont(QStringLiteral("Arial"), 9.75));
    for (WizardLabel* label : labels)
        label->hide();
    revealPass = new QToolButton(widget);
    revealPass->setObjectName(QStringLiteral("cmd_showPass"));
    // Being checkable, the button keeps a shown or hidden state between presses.
    revealPass->setCheckable(true);
    revealPass->setAutoRaise(true);
    revealPass->setIcon(revealIcon());
    revealPass->setFocusPolicy(Qt::StrongFocus);
    revealPass->hide();
    addBackAndNext(QStringLiteral("cmd2_step5"), QStringLiteral("cmd_step5"));
}

void ResultPage::applyTexts(const QString& language) {
    captionButtons(language);
    // The button shows an eye only: its name and tip say what it does.
    revealPass->setAccessibleName(Lookup(Msg::msgShowPassword, language));
    revealPass->setToolTip(Lookup(Msg::msgShowPassword, language));
}

QList<QWidget*> ResultPage::tabStops() const {
    // With this single stop, tabControls gives the page widget followed by Next.
    return {m_next};
}

} // namespace postern

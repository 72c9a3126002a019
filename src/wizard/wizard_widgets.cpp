/*
 * Provides the wizard's label and the button-caption fitter. WizardLabel keeps its design font
 * apart from the font it shows. setCaption, setDesignFont and each resize of a shrink-to-fit label
 * run applySizing, which either resizes an auto-sized label or steps the font down until the text
 * fits. Mouse events, and keys on labels that take the focus, become pressed and clicked signals.
 */
#include "wizard/wizard_widgets.h"

#include "notify/access.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

namespace postern {

namespace {

// Smallest pixel size a shrunk text may take: below this it would no longer be readable.
constexpr int MinimumPixelSize = 8;
constexpr const char* NarrowFamily = "Liberation Sans Narrow";

} // namespace

WizardLabel::WizardLabel(QWidget* parent, Sizing sizing) : QLabel(parent), m_sizing(sizing) {
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(false);
    m_designFont = font();
}

void WizardLabel::setCaption(const QString& text) {
    setText(text);
    applySizing();
}

void WizardLabel::setDesignFont(const QFont& font) {
    m_designFont = font;
    setFont(font);
    applySizing();
}

void WizardLabel::setTextColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QColor WizardLabel::textColor() const {
    return palette().color(QPalette::WindowText);
}

void WizardLabel::mousePressEvent(QMouseEvent* event) {
    emit pressed(event->button());
    QLabel::mousePressEvent(event);
}

void WizardLabel::keyPressEvent(QKeyEvent* event) {
    // Only a label that takes the focus (a link) acts on keys.
    if ((focusPolicy() & Qt::TabFocus) && LinkKey(event->key()) && !event->isAutoRepeat()) {
        emit pressed(Qt::LeftButton);
        emit clicked();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void WizardLabel::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event); // NOLINT(bugprone-parent-virtual-call): QLabel's would add a text control
}

void WizardLabel::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event); // NOLINT(bugprone-parent-virtual-call)
}

void WizardLabel::paintEvent(QPaintEvent* event) {
    // Ordinary labels and labels showing a pixmap keep QLabel's painting; only a focusable text
    // label is drawn by PaintLink.
    if (focusPolicy() == Qt::NoFocus || !pixmap().isNull())
        QLabel::paintEvent(event);
    else
        PaintLink(this);
}

void WizardLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label, after a press inside it, sends no click, so dragging off
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void WizardLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // m_fitting is true while applySizing changes the font, so a resize caused by that change does
    // not start another fit.
    if (m_sizing == Sizing::ShrinkToFit && !m_fitting)
        applySizing();
}

void WizardLabel::applySizing() {
    if (m_sizing == Sizing::AutoSize) {
        setFont(m_designFont);
        adjustSize();
        return;
    }
    if (m_sizing != Sizing::ShrinkToFit)
        return;
    m_fitting = true;
    QFont f = m_designFont;
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect area = contentsRect();
    // For a design size of 12 whose text fits at 10, this tries 12, 11 and 10 and keeps 10. If
    // nothing fits it ends at 8, and a design size of 8 or less is kept unchanged.
    for (int px = m_designFont.pixelSize(); px > MinimumPixelSize; --px) {
        f.setPixelSize(px);
        const QRect needed = QFontMetrics(f).boundingRect(area, flags, text());
        if (needed.height() <= area.height() && needed.width() <= area.width())
            break;
        f.setPixelSize(px - 1);
    }
    setFont(f);
    m_fitting = false;
}

void FitButtonCaption(QAbstractButton* button, const QFont& designFont) {
    // The style's frame and padding take a few pixels on each side.
    const int room = button->width() - 8;
    const QString caption = WithoutMnemonic(button->text());
    QFont f = designFont;
    // A narrow face of the same design keeps a long caption at its size before any shrinking.
    if (QFontMetrics(f).horizontalAdvance(caption) > room &&
        QFontDatabase::hasFamily(QString::fromLatin1(NarrowFamily))) {
        f.setFamilies({QString::fromLatin1(NarrowFamily)});
    }
    for (int px = designFont.pixelSize(); px > MinimumPixelSize; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(caption) <= room)
            break;
        f.setPixelSize(px - 1);
    }
    button->setFont(f);
}

} // namespace postern

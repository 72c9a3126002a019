#pragma once

#include <QLabel>
#include <QString>

class QAbstractButton;

namespace postern {

// A label of the wizard: plain text, transparent over the page's gradient. It reports mouse presses (links
// act on the press of the left button) and clicks (selecting an option by its label), and can size itself
// to its text or shrink its font until the text fits the place the design gives it.
class WizardLabel final : public QLabel {
    Q_OBJECT

public:
    enum class Sizing {
        Fixed,       // keeps its designed size; text that does not fit is cut
        AutoSize,    // grows or shrinks to its text
        ShrinkToFit, // keeps its size; the font gets smaller (down to a floor) until the text fits
    };

    explicit WizardLabel(QWidget* parent, Sizing sizing = Sizing::Fixed);

    // Sets the text and re-applies the sizing rule.
    void setCaption(const QString& text);
    // The design font, from which ShrinkToFit starts.
    void setDesignFont(const QFont& font);
    void setTextColor(const QColor& color);
    QColor textColor() const;

signals:
    void pressed(Qt::MouseButton button);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A link (a label that takes the focus) is painted as any label, with a focus frame (PaintLink); QLabel's
    // own focus handling, for selecting text, is left out.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySizing();

    Sizing m_sizing;
    QFont m_designFont;
    bool m_fitting = false;
};

// Shrinks a button's font from its design size until the caption fits inside the button, so a long caption in
// one language is not cut off.
void FitButtonCaption(QAbstractButton* button, const QFont& designFont);

} // namespace postern

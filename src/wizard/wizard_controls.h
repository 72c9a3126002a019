#pragma once

#include <QFont>
#include <QString>
#include <Qt>

class QLineEdit;
class QObject;
class QPushButton;
class QRadioButton;
class QWidget;

namespace postern {

class WizardLabel;

// Makes the wizard's controls in twips of their parent, with the design's fonts and colours. Every page builds
// its controls through one of these, so the pages share one look.
class WizardControls final {
public:
    // keyFilter receives the text boxes' key events; buttonFont is the window's font, which every button starts
    // from before its caption is fitted.
    WizardControls(QObject* keyFilter, const QFont& buttonFont);

    // A blue Arial label; with no size it sizes itself to its text.
    WizardLabel* label(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw, int heightTw) const;
    // A blue label that keeps the design's place and shrinks its font until the text fits.
    WizardLabel* fittedLabel(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw, int heightTw,
                             Qt::Alignment alignment, const QFont& font, bool wordWrap = false) const;
    // The label of a text box whose top is at boxTopTw: right-aligned up to the boxes, centred on its box, and
    // taking two lines where it must.
    WizardLabel* fieldLabel(QWidget* parent, const QString& name, int boxTopTw) const;
    QLineEdit* textBox(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw, bool password) const;
    // A Next button at the place every Next shares, or a Back ("cmd2_…") directly left of it.
    QPushButton* button(QWidget* parent, const QString& name) const;
    QRadioButton* option(QWidget* parent, const QString& name, int leftTw, int topTw) const;
    // The red "*" that marks a required field.
    WizardLabel* asterisk(QWidget* parent, const QString& name, int leftTw, int topTw) const;
    // Sets a button's caption and shrinks its font until the caption fits.
    void setCaption(QPushButton* button, const QString& text) const;

    // The pages' headings and the texts of their options.
    static QFont headingFont();
    static QFont choiceFont();

private:
    QObject* m_keyFilter;
    QFont m_buttonFont;
};

} // namespace postern

#pragma once

#include <QFont>
#include <QString>
#include <Qt>

#include <array>
#include <utility>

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
    // An option at (optionLeftTw, optionTopTw) and its left-aligned label in the given place, in font; a click on
    // the label chooses the option, as on every page with options.
    std::pair<QRadioButton*, WizardLabel*> choice(QWidget* parent, const QString& optionName, int optionLeftTw,
                                                  int optionTopTw, const QString& labelName, int labelLeftTw,
                                                  int labelTopTw, int labelWidthTw, int labelHeightTw,
                                                  const QFont& font) const;
    // The two answers of a yes/no question page: options optionName.arg(0) and .arg(1) at (765, 1170) and
    // (765, 1545), labels labelName.arg(1) and .arg(2) in choiceFont, 5700 wide from labelLeftTw, at the label tops and
    // heights given. The second answer is chosen at first. labels[0] is left for the question.
    struct LabelRow {
        int topTw;
        int heightTw;
    };
    void answers(QWidget* parent, const QString& optionName, const QString& labelName, int labelLeftTw,
                 const std::array<LabelRow, 2>& labelRows, std::array<QRadioButton*, 2>& options,
                 std::array<WizardLabel*, 3>& labels) const;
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

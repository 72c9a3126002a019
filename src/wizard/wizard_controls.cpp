/*
 * Makes each kind of wizard control from design coordinates in twips, converting them with Px and
 * PxRect and giving each control the design's font and colour. Plain and fitted labels differ only
 * in their WizardLabel sizing rule. fieldLabel, choice, answers and asterisk are built from label,
 * fittedLabel and option, so a change to those reaches every page that uses them. Each text box
 * reports its keys to the one filter object given to the constructor, and each button starts from
 * the one button font before setCaption fits it.
 */
#include "wizard/wizard_controls.h"

#include "notify/access.h"
#include "notify/look.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_widgets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <tuple>

namespace postern {

namespace {

// Left edge and width of the field labels: they end just left of the text boxes at x 3555.
constexpr int FieldLabelLeftTw = 75;
// 75 + 3420 = 3495, which leaves 60 twips (4 pixels) before the boxes at 3555.
constexpr int FieldLabelWidthTw = 3420;
// A field label is centred on its box and may take two lines.
constexpr int FieldLabelHeightTw = 405;

} // namespace

WizardControls::WizardControls(QObject* keyFilter, const QFont& buttonFont)
    : m_keyFilter(keyFilter), m_buttonFont(buttonFont) {}

WizardLabel* WizardControls::label(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw,
                                   int heightTw) const {
    // Only a zero width and a zero height together mean auto-size; a label with just one of them
    // zero keeps that fixed size.
    const bool autoSize = widthTw == 0 && heightTw == 0;
    // The sizing rule is fixed here, and each later setDesignFont or setCaption re-applies it.
    auto* label = new WizardLabel(parent, autoSize ? WizardLabel::Sizing::AutoSize : WizardLabel::Sizing::Fixed);
    label->setObjectName(name);
    label->setTextColor(VbColor(ColorLabelBlue));
    label->setDesignFont(DesignFont(QStringLiteral("Arial"), 8.25));
    if (autoSize)
        label->move(Px(leftTw), Px(topTw));
    else
        label->setGeometry(PxRect(leftTw, topTw, widthTw, heightTw));
    return label;
}

WizardLabel* WizardControls::fittedLabel(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw,
                                         int heightTw, Qt::Alignment alignment, const QFont& font,
                                         bool wordWrap) const {
    auto* label = new WizardLabel(parent, WizardLabel::Sizing::ShrinkToFit);
    label->setObjectName(name);
    // Geometry, wrapping and alignment are all set before setDesignFont, because the fit it runs
    // measures the text against them; the text itself arrives later through setCaption.
    label->setGeometry(PxRect(leftTw, topTw, widthTw, heightTw));
    label->setWordWrap(wordWrap);
    label->setAlignment(alignment);
    label->setTextColor(VbColor(ColorLabelBlue));
    label->setDesignFont(font);
    return label;
}

WizardLabel* WizardControls::fieldLabel(QWidget* parent, const QString& name, int boxTopTw) const {
    // Centres the label on its box: for a box at 1000 this gives 1000 + 120 - 202 = 918, so the
    // 405-high label spans 918 to 1323 around the box's 1000 to 1240.
    const int topTw = boxTopTw + layout::TextBoxHeightTw / 2 - FieldLabelHeightTw / 2;
    return fittedLabel(parent, name, FieldLabelLeftTw, topTw, FieldLabelWidthTw, FieldLabelHeightTw,
                       Qt::AlignRight | Qt::AlignVCenter, DesignFont(QStringLiteral("Arial"), 8.25), true);
}

QLineEdit* WizardControls::textBox(QWidget* parent, const QString& name, int leftTw, int topTw, int widthTw,
                                   bool password) const {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(PxRect(leftTw, topTw, widthTw, layout::TextBoxHeightTw));
    box->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
    box->setTextMargins(1, 0, 1, 0);
    if (password) {
        box->setEchoMode(QLineEdit::Password);
        // One "*" for each character, whatever the style's own mask character is.
        box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    box->installEventFilter(m_keyFilter);
    return box;
}

QPushButton* WizardControls::button(QWidget* parent, const QString& name) const {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // Enter on a button that has the focus presses it.
    button->setAutoDefault(true);
    button->setFont(m_buttonFont);
    // The name alone decides the place: any name starting "cmd2_", in either case, is placed as a
    // Back.
    const bool isBack = name.startsWith(u"cmd2_", Qt::CaseInsensitive);
    // Every Next at the place of cmd_Step1, every Back directly left of its Next.
    const int left = isBack ? layout::NextLeftTw - layout::NextWidthTw : layout::NextLeftTw;
    button->setGeometry(PxRect(left, layout::NextTopTw, layout::NextWidthTw, layout::NextHeightTw));
    return button;
}

QRadioButton* WizardControls::option(QWidget* parent, const QString& name, int leftTw, int topTw) const {
    auto* option = new QRadioButton(parent);
    option->setObjectName(name);
    // The option is a 255-twip square with no text of its own; its text is the separate label that
    // choice makes.
    option->setGeometry(PxRect(leftTw, topTw, layout::OptionSizeTw, layout::OptionSizeTw));
    UseLightControlColours(option);
    return option;
}

std::pair<QRadioButton*, WizardLabel*> WizardControls::choice(QWidget* parent, const QString& optionName,
                                                              int optionLeftTw, int optionTopTw,
                                                              const QString& labelName, int labelLeftTw, int labelTopTw,
                                                              int labelWidthTw, int labelHeightTw,
                                                              const QFont& font) const {
    QRadioButton* made = option(parent, optionName, optionLeftTw, optionTopTw);
    WizardLabel* caption = label(parent, labelName, labelLeftTw, labelTopTw, labelWidthTw, labelHeightTw);
    caption->setDesignFont(font);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption->setBuddy(made); // the option is named by its label
    // The option is the connection's context, so the connection ends when the option is deleted.
    QObject::connect(caption, &WizardLabel::clicked, made, [made] { made->setChecked(true); });
    return {made, caption};
}

void WizardControls::answers(QWidget* parent, const QString& optionName, const QString& labelName, int labelLeftTw,
                             const std::array<LabelRow, 2>& labelRows, std::array<QRadioButton*, 2>& options,
                             std::array<WizardLabel*, 3>& labels) const {
    constexpr int OptionLeftTw = 765;
    constexpr std::array<int, 2> OptionTopsTw{1170, 1545};
    constexpr int LabelWidthTw = 5700;
    for (size_t i = 0; i < options.size(); ++i) {
        // With optionName "Opt_step6(%1)" this gives Opt_step6(0) at top 1170 and Opt_step6(1) at
        // 1545, captioned by Lab_step6(1) and Lab_step6(2).
        std::tie(options[i], labels[i + 1]) =
            choice(parent, optionName.arg(i), OptionLeftTw, OptionTopsTw[i], labelName.arg(i + 1), labelLeftTw,
                   labelRows[i].topTw, LabelWidthTw, labelRows[i].heightTw, choiceFont());
    }
    options[1]->setChecked(true);
}

WizardLabel* WizardControls::asterisk(QWidget* parent, const QString& name, int leftTw, int topTw) const {
    // Passing 0, 0 makes the star auto-size, and the setDesignFont and setCaption calls below
    // re-apply that sizing for the larger font and the text.
    WizardLabel* star = label(parent, name, leftTw, topTw, 0, 0);
    star->setDesignFont(DesignFont(QStringLiteral("MS Sans Serif"), 9.75));
    star->setTextColor(VbColor(ColorErrorRed));
    star->setCaption(QStringLiteral("*"));
    HideFromAssistiveTech(star); // a mark for the eye; a star read out says nothing
    return star;
}

QFont WizardControls::headingFont() {
    return DesignFont(QStringLiteral("Arial"), 9, true);
}

QFont WizardControls::choiceFont() {
    return DesignFont(QStringLiteral("Arial"), 9);
}

void WizardControls::setCaption(QPushButton* button, const QString& text) const {
    // The text is set first because FitButtonCaption measures the button's current text.
    button->setText(text);
    FitButtonCaption(button, m_buttonFont);
}

} // namespace postern

/*
 * Builds the identity page of account creation: a heading over the username, full name and phone
 * boxes, then a second heading over two masked password boxes. Asterisks stand beside three of the
 * boxes. Each field label is the buddy of its box. applyTexts fills all seven labels and the
 * buttons in the given language, and the tab order runs through the five boxes, then Back, then
 * Next.
 */
#include "notify/look.h"
#include "wizard/wizard_controls.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QLineEdit>
#include <QPushButton>

namespace postern {

IdentityPage::IdentityPage(QWidget* widget, const WizardControls& controls)
    : WizardPageBase(WizardPage::Identity, widget, controls) {
    // Headings span the page and are right-aligned; the numbers are the design's left, top, width
    // and height.
    const auto heading = [&](const QString& name, int topTw) {
        return controls.fittedLabel(widget, name, 75, topTw, 6960, 285, Qt::AlignRight | Qt::AlignVCenter,
                                    WizardControls::headingFont());
    };
    const auto field = [&](const QString& name, int boxTopTw) { return controls.fieldLabel(widget, name, boxTopTw); };

    // Text boxes first, in tab order.
    labels[0] = heading(QStringLiteral("Lab_step2(0)"), layout::HeadingTopTw);
    // The last argument masks the input; only the two password boxes pass true.
    userSpam = controls.textBox(widget, QStringLiteral("UserSPAM"), 3555, 465, 2430, false);
    fullName = controls.textBox(widget, QStringLiteral("FullName"), 3555, 870, 3045, false);
    phone = controls.textBox(widget, QStringLiteral("Phonenumber"), 3555, 1290, 1665, false);
    passSpam = controls.textBox(widget, QStringLiteral("PassSPAM"), 3555, 2115, 1740, true);
    passSpamT = controls.textBox(widget, QStringLiteral("PassSPAMT"), 3555, 2520, 1740, true);
    // A field label takes its box's top, so each label sits on its box's line.
    labels[1] = field(QStringLiteral("Lab_step2(1)"), 465);
    labels[2] = field(QStringLiteral("Lab_step2(2)"), 870);
    labels[3] = field(QStringLiteral("Lab_step2(3)"), 1290);
    labels[4] = heading(QStringLiteral("Lab_step2(4)"), 1650);
    labels[5] = field(QStringLiteral("Lab_step2(5)"), 2115);
    labels[6] = field(QStringLiteral("Lab_step2(6)"), 2520);
    // Indexes 0 and 4 are headings and have no box. The others become buddies, so a shortcut in a
    // label's caption moves focus to its box.
    const std::pair<size_t, QLineEdit*> captions[] = {
        {1, userSpam}, {2, fullName}, {3, phone}, {5, passSpam}, {6, passSpamT}};
    for (const auto& [index, box] : captions)
        labels[index]->setBuddy(box);
    // The full name and phone labels are set in italic, unlike the other field labels.
    for (size_t i : {size_t(2), size_t(3)}) {
        QFont italic = DesignFont(QStringLiteral("Arial"), 8.25);
        italic.setItalic(true);
        labels[i]->setDesignFont(italic);
    }
    // Each asterisk stands 30 right of its box's end, for example 3555 + 2430 + 30 = 6015 for the
    // username. asterisks[0] belongs to the first password box, so its index does not follow the
    // labels'.
    asterisks[1] = controls.asterisk(widget, QStringLiteral("Lab_step2err(1)"), 6015, 345);
    asterisks[2] = controls.asterisk(widget, QStringLiteral("Lab_step2err(2)"), 6630, 780);
    asterisks[0] = controls.asterisk(widget, QStringLiteral("Lab_step2err(0)"), 5325, 2085);
    addBackAndNext(QStringLiteral("cmd2_step2"), QStringLiteral("cmd_Step2"));
    // This comes after addBackAndNext, because tabStops includes m_back and m_next.
    chainTabStops();
}

void IdentityPage::applyTexts(const QString& language) {
    labels[0]->setCaption(Lookup(Msg::msgIdentifyYou, language));
    labels[1]->setCaption(Lookup(Msg::msgDesiredUsername, language));
    labels[2]->setCaption(Lookup(Msg::msgFullName, language));
    labels[3]->setCaption(Lookup(Msg::msgPhoneNumber, language));
    labels[4]->setCaption(Lookup(Msg::msgChoosePasswordQuestion, language));
    labels[5]->setCaption(Lookup(Msg::msgAccountPassword, language));
    labels[6]->setCaption(Lookup(Msg::msgAccountPasswordVerify, language));
    captionButtons(language);
}

// Fields, then Back, then Next.
QList<QWidget*> IdentityPage::tabStops() const {
    return {userSpam, fullName, phone, passSpam, passSpamT, m_back, m_next};
}

} // namespace postern

/*
 * Builds the page for an existing POP3 account: a heading and four boxes for email, user, password
 * and server. A single table places each box with its label and asterisk. applyTexts captions the
 * heading, the four labels and the buttons, and the tab order runs through the boxes, then Back
 * and Next.
 */
#include "wizard/wizard_controls.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QLineEdit>
#include <QPushButton>

namespace postern {

MailAccountPage::MailAccountPage(QWidget* widget, const WizardControls& controls)
    : WizardPageBase(WizardPage::MailAccount, widget, controls) {
    labels[0] = controls.fittedLabel(widget, QStringLiteral("Lab_step3(0)"), 75, layout::HeadingTopTw, 6960, 285,
                                     Qt::AlignRight | Qt::AlignVCenter, WizardControls::headingFont());
    // Each row holds the label and asterisk index, where to store the box, the box's name, its top
    // and width, and whether it is masked.
    struct Field {
        size_t index;
        QLineEdit** box;
        const char16_t* name;
        int top;
        int width;
        bool password;
    };
    // The indexes skip 4; the server's label and asterisk use 5, the same index applyTexts
    // captions.
    const Field fields[] = {{1, &email, u"Email", 525, 3045, false},
                            {2, &pop3User, u"Pop3User", 945, 2430, false},
                            {3, &pop3Pass, u"Pop3Pass", 1380, 1740, true},
                            {5, &pop3Server, u"Pop3Server", 1830, 3045, false}};
    for (const Field& f : fields) {
        *f.box = controls.textBox(widget, QString::fromUtf16(f.name), 3555, f.top, f.width, f.password);
        // The label's name carries the row's index, so the server gives "Lab_step3(5)".
        labels[f.index] = controls.fieldLabel(widget, QStringLiteral("Lab_step3(%1)").arg(f.index), f.top);
        labels[f.index]->setBuddy(*f.box);
        // Each asterisk stands 30 right of its box's end and 120 above its top. For the email box
        // that is 3555 + 3045 + 30 = 6630 across and 525 - 120 = 405 down.
        asterisks[f.index] = controls.asterisk(widget, QStringLiteral("Lab_step3err(%1)").arg(f.index),
                                               3555 + f.width + 30, f.top - 120);
    }
    addBackAndNext(QStringLiteral("cmd2_step3"), QStringLiteral("cmd_step3"));
    // This comes after addBackAndNext, because tabStops lists m_back and m_next.
    chainTabStops();
}

void MailAccountPage::applyTexts(const QString& language) {
    labels[0]->setCaption(Lookup(Msg::msgCurrentPop3AccountData, language));
    labels[1]->setCaption(Lookup(Msg::msgYourEmailAddress, language));
    labels[2]->setCaption(Lookup(Msg::msgPop3Username, language));
    labels[3]->setCaption(Lookup(Msg::msgPop3Password, language));
    labels[5]->setCaption(Lookup(Msg::msgPop3IncomingServer, language));
    captionButtons(language);
}

// Fields, then Back, then Next.
QList<QWidget*> MailAccountPage::tabStops() const {
    return {email, pop3User, pop3Pass, pop3Server, m_back, m_next};
}

} // namespace postern

/*
 * Builds the terms page: a wrapped consent text and two auto-sized links, to the terms and to the
 * privacy policy, then Back and Next. Its tab order runs through the links before the buttons.
 */
#include "notify/access.h"
#include "notify/look.h"
#include "wizard/wizard_controls.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QPushButton>

namespace postern {

TermsPage::TermsPage(QWidget* widget, const WizardControls& controls)
    : WizardPageBase(WizardPage::Terms, widget, controls) {
    labels[0] = controls.fittedLabel(widget, QStringLiteral("Lab_Step4(0)"), 135, 375, 6870, 1590,
                                     Qt::AlignLeft | Qt::AlignTop, DesignFont(QStringLiteral("Arial"), 9), true);
    QFont link = DesignFont(QStringLiteral("Arial"), 9);
    link.setItalic(true);
    link.setUnderline(true);
    // Width and height 0 make these labels size themselves to their text, so each link's clickable
    // area is just its caption.
    labels[1] = controls.label(widget, QStringLiteral("Lab_Step4(1)"), 1005, 1980, 0, 0);
    labels[2] = controls.label(widget, QStringLiteral("Lab_Step4(2)"), 4875, 1995, 0, 0);
    for (size_t i = 1; i <= 2; ++i) {
        // Setting the link font re-applies the auto-size, so the label fits the italic, underlined
        // text.
        labels[i]->setDesignFont(link);
        labels[i]->setCursor(Qt::PointingHandCursor);
        MarkAsLink(labels[i]);
    }
    addBackAndNext(QStringLiteral("cmd2_step4"), QStringLiteral("cmd_step4"));
    // Must follow addBackAndNext, because tabStops lists m_back and m_next, which are null until
    // then.
    chainTabStops();
}

void TermsPage::applyTexts(const QString& language) {
    labels[0]->setCaption(Lookup(Msg::msgRegistrationConsent, language));
    labels[1]->setCaption(Lookup(Msg::msgTermsOfService, language));
    labels[2]->setCaption(Lookup(Msg::msgPrivacyPolicy, language));
    captionButtons(language);
}

QList<QWidget*> TermsPage::tabStops() const {
    // The links first: they are read before the user agrees by Next.
    return {labels[1], labels[2], m_back, m_next};
}

} // namespace postern

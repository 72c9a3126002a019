#include "notify/look.h"
#include "wizard/wizard_controls.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QPushButton>
#include <QRadioButton>

#include <tuple>

namespace postern {

namespace {

struct MailProgram {
    const char16_t* name; // the same in every language; empty for "other", which is translated
    Msg instructions;
    int leftTw;
    int topTw;
};

constexpr std::array<MailProgram, MailProgramPage::ProgramCount> MailPrograms{{
    {u"Microsoft Outlook 97 (Windows)", Msg::msgSetupOutlook97, 210, 450},
    {u"Microsoft Outlook 2000 (Windows)", Msg::msgSetupOutlook2000, 210, 765},
    {u"Microsoft Outlook 2002 (Windows)", Msg::msgSetupOutlook2002, 210, 1080},
    {u"Microsoft Outlook Express 5. 6. (Windows)", Msg::msgSetupOutlookExpress, 210, 1395},
    {u"Qualcomm Eudora 5 (Windows)", Msg::msgSetupEudoraWindows, 210, 1710},
    {u"Qualcomm Eudora 5 (Mac)", Msg::msgSetupEudoraMac, 210, 2010},
    {u"Netscape Communicator 4.x (Windows)", Msg::msgSetupNetscape4, 210, 2310},
    {u"Netscape Communicator 7.x (Windows)", Msg::msgSetupNetscape7, 210, 2610},
    {u"Incredimail (Windows)", Msg::msgSetupIncredimail, 4215, 450},
    {u"Pocomail (Windows)", Msg::msgSetupPocomail, 4215, 765},
    {u"", Msg::msgSetupOther, 4215, 1080},
    // The Linux programs fill the right column under "other", a little closer together so that the last one
    // stays clear of Back.
    {u"Mozilla Thunderbird (Linux)", Msg::msgSetupThunderbird, 4215, 1395},
    {u"Evolution (Linux)", Msg::msgSetupEvolution, 4215, 1665},
    {u"KMail (Linux)", Msg::msgSetupKMail, 4215, 1935},
    {u"Claws Mail (Linux)", Msg::msgSetupClawsMail, 4215, 2205},
}};
constexpr std::size_t OtherProgram = 10;

// Each program's label starts just right of its option and runs to the next column or the page's edge.
constexpr int LabelOffsetTw = 270;
constexpr int LeftColumnLabelWidthTw = 3705;
constexpr int RightColumnLabelWidthTw = 2580;

} // namespace

MailProgramPage::MailProgramPage(QWidget* widget, const WizardControls& controls)
    : WizardPageBase(WizardPage::MailProgram, widget, controls) {
    heading = controls.fittedLabel(widget, QStringLiteral("Lab_step7I"), 60, 165, 6795, 285,
                                   Qt::AlignRight | Qt::AlignVCenter, WizardControls::headingFont());
    const QFont font = DesignFont(QStringLiteral("Arial"), 8.25);
    for (size_t i = 0; i < MailPrograms.size(); ++i) {
        const MailProgram& p = MailPrograms[i];
        const int width = p.leftTw < 4000 ? LeftColumnLabelWidthTw : RightColumnLabelWidthTw;
        std::tie(options[i], labels[i]) = controls.choice(
            widget, QStringLiteral("Opt_step7(%1)").arg(i), p.leftTw, p.topTw, QStringLiteral("Lab_stp7(%1)").arg(i),
            p.leftTw + LabelOffsetTw, p.topTw, width, layout::OptionSizeTw, font);
        labels[i]->setCaption(QString::fromUtf16(p.name));
    }
    options[0]->setChecked(true);
    addBackAndNext(QStringLiteral("Cmd2_step7"), QStringLiteral("cmd_step7"));
}

void MailProgramPage::applyTexts(const QString& language) {
    captionButtons(language);
    heading->setCaption(Lookup(Msg::msgYourClientIs, language));
    labels[OtherProgram]->setCaption(Lookup(Msg::msgOtherNotListed, language));
}

std::optional<Msg> MailProgramPage::chosenInstructions() const {
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i]->isChecked())
            return MailPrograms[i].instructions;
    }
    return std::nullopt;
}

} // namespace postern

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

// Indexed by the option's number, Opt_step7(i): the designed programs 0 to 10, then the Linux ones. The Linux
// programs stand first, at the top of the left column, the Windows and Mac programs after them; "other" closes
// the right column. The right column stands a little left of the design's, so that every name fits beside it.
constexpr int LeftColumnTw = 210;
constexpr int RightColumnTw = 3840;
constexpr std::array<MailProgram, MailProgramPage::ProgramCount> MailPrograms{{
    {u"Microsoft Outlook 97 (Windows)", Msg::msgSetupOutlook97, LeftColumnTw, 1710},
    {u"Microsoft Outlook 2000 (Windows)", Msg::msgSetupOutlook2000, LeftColumnTw, 2010},
    {u"Microsoft Outlook 2002 (Windows)", Msg::msgSetupOutlook2002, LeftColumnTw, 2310},
    {u"Microsoft Outlook Express 5. 6. (Windows)", Msg::msgSetupOutlookExpress, LeftColumnTw, 2610},
    {u"Qualcomm Eudora 5 (Windows)", Msg::msgSetupEudoraWindows, RightColumnTw, 450},
    {u"Qualcomm Eudora 5 (Mac)", Msg::msgSetupEudoraMac, RightColumnTw, 765},
    {u"Netscape Communicator 4.x (Windows)", Msg::msgSetupNetscape4, RightColumnTw, 1080},
    {u"Netscape Communicator 7.x (Windows)", Msg::msgSetupNetscape7, RightColumnTw, 1395},
    {u"Incredimail (Windows)", Msg::msgSetupIncredimail, RightColumnTw, 1665},
    {u"Pocomail (Windows)", Msg::msgSetupPocomail, RightColumnTw, 1935},
    {u"", Msg::msgSetupOther, RightColumnTw, 2205},
    {u"Mozilla Thunderbird (Linux)", Msg::msgSetupThunderbird, LeftColumnTw, 450},
    {u"Evolution (Linux)", Msg::msgSetupEvolution, LeftColumnTw, 765},
    {u"KMail (Linux)", Msg::msgSetupKMail, LeftColumnTw, 1080},
    {u"Claws Mail (Linux)", Msg::msgSetupClawsMail, LeftColumnTw, 1395},
}};
constexpr std::size_t OtherProgram = 10;
constexpr std::size_t FirstLinuxProgram = 11;

// The order the options are made in, which is their tab order: down the left column, then down the right one.
constexpr std::array<std::size_t, MailProgramPage::ProgramCount> ShownOrder{11, 12, 13, 14, 0, 1, 2, 3,
                                                                            4,  5,  6,  7,  8, 9, 10};

// Each program's label starts just right of its option and runs to the next column or the page's edge.
constexpr int LabelOffsetTw = 270;
constexpr int LeftColumnLabelWidthTw = RightColumnTw - LeftColumnTw - LabelOffsetTw - 30;
constexpr int RightColumnLabelWidthTw = layout::PageWidthTw - RightColumnTw - LabelOffsetTw - 90;

} // namespace

MailProgramPage::MailProgramPage(QWidget* widget, const WizardControls& controls)
    : WizardPageBase(WizardPage::MailProgram, widget, controls) {
    heading = controls.fittedLabel(widget, QStringLiteral("Lab_step7I"), 60, 165, 6795, 285,
                                   Qt::AlignRight | Qt::AlignVCenter, WizardControls::headingFont());
    const QFont font = DesignFont(QStringLiteral("Arial"), 8.25);
    for (const size_t i : ShownOrder) {
        const MailProgram& p = MailPrograms[i];
        const int width = p.leftTw == LeftColumnTw ? LeftColumnLabelWidthTw : RightColumnLabelWidthTw;
        std::tie(options[i], labels[i]) = controls.choice(
            widget, QStringLiteral("Opt_step7(%1)").arg(i), p.leftTw, p.topTw, QStringLiteral("Lab_stp7(%1)").arg(i),
            p.leftTw + LabelOffsetTw, p.topTw, width, layout::OptionSizeTw, font);
        labels[i]->setCaption(QString::fromUtf16(p.name));
    }
    preselect(LinuxMailProgram::Thunderbird);
    addBackAndNext(QStringLiteral("Cmd2_step7"), QStringLiteral("cmd_step7"));
}

void MailProgramPage::applyTexts(const QString& language) {
    captionButtons(language);
    heading->setCaption(Lookup(Msg::msgYourClientIs, language));
    labels[OtherProgram]->setCaption(Lookup(Msg::msgOtherNotListed, language));
}

void MailProgramPage::preselect(LinuxMailProgram program) {
    options[FirstLinuxProgram + static_cast<std::size_t>(program)]->setChecked(true);
}

std::optional<Msg> MailProgramPage::chosenInstructions() const {
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i]->isChecked())
            return MailPrograms[i].instructions;
    }
    return std::nullopt;
}

} // namespace postern

// The mail-program pages: the setup question (5), the eleven mail programs (6) and the final page (7).

#include "wizard/frm_wizard.h"

#include "notify/look.h"
#include "platform/settings.h"
#include "wizard/wizard_layout.h"
#include "wizard/wizard_widgets.h"

#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <array>

namespace postern {

namespace {

struct MailProgram {
    const char16_t* name; // the same in every language; empty for "other", which is translated
    Msg instructions;
    int leftTw;
    int topTw;
};

constexpr std::array<MailProgram, 11> MailPrograms{{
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
}};

// Each program's label starts just right of its option and runs to the next column or the page's edge.
constexpr int LabelOffsetTw = 270;
constexpr int LeftColumnLabelWidthTw = 3705;
constexpr int RightColumnLabelWidthTw = 2580;

} // namespace

void Frm_wizard::buildSetupPages() {
    const QFont heading = DesignFont(QStringLiteral("Arial"), 9, true);
    const QFont choice = DesignFont(QStringLiteral("Arial"), 9);

    // Setup question page (5).
    QWidget* question = m_pages[5];
    m_labStep6[0] = new WizardLabel(question, WizardLabel::Sizing::ShrinkToFit);
    m_labStep6[0]->setObjectName(QStringLiteral("Lab_step6(0)"));
    m_labStep6[0]->setGeometry(PxRect(810, layout::HeadingTopTw, 6240, 465));
    m_labStep6[0]->setWordWrap(true);
    m_labStep6[0]->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_labStep6[0]->setTextColor(VbColor(ColorLabelBlue));
    m_labStep6[0]->setDesignFont(heading);
    m_optStep6[0] = addOption(question, QStringLiteral("Opt_step6(0)"), 765, 1170);
    m_optStep6[1] = addOption(question, QStringLiteral("Opt_step6(1)"), 765, 1545);
    m_optStep6[1]->setChecked(true);
    m_labStep6[1] = addLabel(question, QStringLiteral("Lab_step6(1)"), 1065, 1170, 5700, 255);
    m_labStep6[2] = addLabel(question, QStringLiteral("Lab_step6(2)"), 1065, 1530, 5700, 285);
    for (size_t i = 1; i <= 2; ++i) {
        m_labStep6[i]->setDesignFont(choice);
        m_labStep6[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QRadioButton* option = m_optStep6[i - 1];
        connect(m_labStep6[i], &WizardLabel::clicked, option, [option] { option->setChecked(true); });
    }
    m_back[5] = addButton(question, QStringLiteral("cmd2_step6"));
    m_next[5] = addButton(question, QStringLiteral("cmd_step6"));
    connect(m_next[5], &QPushButton::clicked, this, &Frm_wizard::onSetupQuestionNext);
    connect(m_back[5], &QPushButton::clicked, this, [this] { RefreshPic(m_services.state.SetupBackPage); });

    // Mail program page (6).
    QWidget* programs = m_pages[6];
    m_labStep7I = new WizardLabel(programs, WizardLabel::Sizing::ShrinkToFit);
    m_labStep7I->setObjectName(QStringLiteral("Lab_step7I"));
    m_labStep7I->setGeometry(PxRect(60, 165, 6795, 285));
    m_labStep7I->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labStep7I->setTextColor(VbColor(ColorLabelBlue));
    m_labStep7I->setDesignFont(heading);
    for (size_t i = 0; i < MailPrograms.size(); ++i) {
        const MailProgram& p = MailPrograms[i];
        QRadioButton* option = addOption(programs, QStringLiteral("Opt_step7(%1)").arg(i), p.leftTw, p.topTw);
        const int width = p.leftTw < 4000 ? LeftColumnLabelWidthTw : RightColumnLabelWidthTw;
        WizardLabel* label = addLabel(programs, QStringLiteral("Lab_stp7(%1)").arg(i), p.leftTw + LabelOffsetTw,
                                      p.topTw, width, layout::OptionSizeTw);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setCaption(QString::fromUtf16(p.name));
        connect(label, &WizardLabel::clicked, option, [option] { option->setChecked(true); });
        m_optStep7[i] = option;
        m_labStp7[i] = label;
    }
    m_optStep7[0]->setChecked(true);
    m_back[6] = addButton(programs, QStringLiteral("Cmd2_step7"));
    m_next[6] = addButton(programs, QStringLiteral("cmd_step7"));
    connect(m_next[6], &QPushButton::clicked, this, &Frm_wizard::onClientNext);
    connect(m_back[6], &QPushButton::clicked, this, [this] { RefreshPic(5); });

    // Final page (7). The instructions run longer than the design's label: it scrolls rather than cut them.
    QWidget* finalPage = m_pages[7];
    m_step8Area = new QScrollArea(finalPage);
    m_step8Area->setObjectName(QStringLiteral("Lab_step8Area"));
    m_step8Area->setGeometry(PxRect(240, 270, 6660, 2205));
    m_step8Area->setFrameShape(QFrame::NoFrame);
    m_step8Area->setWidgetResizable(true);
    m_step8Area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_step8Area->setFocusPolicy(Qt::NoFocus);
    m_step8Area->setAutoFillBackground(false);
    m_step8Area->viewport()->setAutoFillBackground(false);
    m_labStep8 = new WizardLabel(nullptr);
    m_labStep8->setObjectName(QStringLiteral("Lab_step8"));
    m_labStep8->setWordWrap(true);
    m_labStep8->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_labStep8->setTextColor(VbColor(ColorLabelBlue));
    m_labStep8->setDesignFont(DesignFont(QStringLiteral("Arial"), 8.25));
    m_labStep8->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_step8Area->setWidget(m_labStep8);
    // The scroll area gives its widget an opaque background; the page's gradient should show through.
    m_labStep8->setAutoFillBackground(false);
    m_labStep8->hide();
    m_back[7] = addButton(finalPage, QStringLiteral("cmd2_step8"));
    m_next[7] = addButton(finalPage, QStringLiteral("cmd_step8"));
    connect(m_next[7], &QPushButton::clicked, this, &Frm_wizard::onFinish);
    connect(m_back[7], &QPushButton::clicked, this, [this] { RefreshPic(m_services.state.LastPage); });
}

void Frm_wizard::onSetupQuestionNext() {
    WizardState& state = m_services.state;
    state.SetupBackPage = state.LastPage;
    if (m_optStep6[1]->isChecked()) {
        m_labStep8->show();
        RefreshPic(6);
    } else if (m_optStep6[0]->isChecked()) {
        m_labStep8->show();
        m_labStep8->setCaption(msg(Msg::msgThankYou));
        RefreshPic(7);
    }
    state.LastPage = 5;
}

void Frm_wizard::onClientNext() {
    RefreshPic(7);
    m_services.state.LastPage = 6;
    for (size_t i = 0; i < m_optStep7.size(); ++i) {
        if (m_optStep7[i]->isChecked()) {
            m_labStep8->setCaption(msg(MailPrograms[i].instructions));
            break;
        }
    }
    m_step8Area->verticalScrollBar()->setValue(0);
}

void Frm_wizard::onFinish() {
    m_services.settings.setFlag(Setting::WizardDone, true);
    m_finished = true;
    close();
}

} // namespace postern

#include "notify/look.h"
#include "wizard/wizard_controls.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_widgets.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace postern {

FinalPage::FinalPage(QWidget* widget, const WizardControls& controls)
    : WizardPageBase(WizardPage::Final, widget, controls) {
    // The instructions run longer than the design's label: it scrolls rather than cut them.
    textArea = new QScrollArea(widget);
    textArea->setObjectName(QStringLiteral("Lab_step8Area"));
    textArea->setGeometry(PxRect(240, 270, 6660, 2205));
    textArea->setFrameShape(QFrame::NoFrame);
    textArea->setWidgetResizable(true);
    textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A tab stop, so that the arrow and page keys scroll the instructions.
    textArea->setFocusPolicy(Qt::StrongFocus);
    textArea->setAutoFillBackground(false);
    textArea->viewport()->setAutoFillBackground(false);
    text = new WizardLabel(nullptr);
    text->setObjectName(QStringLiteral("Lab_step8"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextColor(VbColor(ColorLabelBlue));
    text->setDesignFont(DesignFont(QStringLiteral("Arial"), 8.25));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    textArea->setWidget(text);
    // The scroll area gives its widget an opaque background; the page's gradient should show through.
    text->setAutoFillBackground(false);
    text->hide();
    // Beside Back and Next, under the text: seen without scrolling.
    serverLine =
        controls.fittedLabel(widget, QStringLiteral("Lab_step8Server"), 240, 2550, 5160, 255,
                             Qt::AlignLeft | Qt::AlignVCenter, DesignFont(QStringLiteral("Arial"), 8.25, true));
    serverLine->hide();
    addBackAndNext(QStringLiteral("cmd2_step8"), QStringLiteral("cmd_step8"));
}

void FinalPage::applyTexts(const QString& language) {
    captionButtons(language, Msg::msgFinished);
}

void FinalPage::showText(const QString& shown, const QString& line) {
    text->setCaption(shown);
    text->show();
    textArea->verticalScrollBar()->setValue(0);
    serverLine->setCaption(line);
    serverLine->setVisible(!line.isEmpty());
}

} // namespace postern

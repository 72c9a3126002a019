/*
 * Builds the version-check notice: a wrapped message label above an underlined, focusable link
 * label. A click on the link is passed on as Lab1Clicked. showOutcome fills both labels and shows
 * the notice.
 */
#include "shell/frm_update.h"

#include "notify/access.h"
#include "notify/look.h"
#include "shell/link_label.h"

#include <QLabel>

namespace postern {

Frm_update::Frm_update(RandomSource& random, QWidget* parent)
    : NoticeWindow(QStringLiteral("Frm_update"), random, parent) {
    m_lab = new QLabel(QStringLiteral("Actualizacion"), this);
    m_lab->setObjectName(QStringLiteral("Lab"));
    m_lab->setGeometry(PxRect(105, 75, 3720, 720));
    m_lab->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 8.25));
    m_lab->setWordWrap(true);
    m_lab->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* link = new ClickLabel(this);
    link->setText(QStringLiteral("Aqui"));
    connect(link, &ClickLabel::clicked, this, &Frm_update::Lab1Clicked);
    m_lab1 = link;
    m_lab1->setObjectName(QStringLiteral("Lab1"));
    m_lab1->setGeometry(PxRect(90, 765, 4125, 330));
    QFont linkFont = DesignFont(QStringLiteral("MS Sans Serif"), 9.75, true);
    linkFont.setUnderline(true);
    m_lab1->setFont(linkFont);
    m_lab1->setCursor(Qt::PointingHandCursor);
    MarkAsLink(m_lab1);
}

void Frm_update::showOutcome(const QString& message, const QString& linkText) {
    m_lab->setText(message);
    m_lab1->setText(linkText);
    // An empty link text hides the link, so a check that found nothing newer shows the message
    // alone, and the hidden label cannot be reached with the keyboard either.
    m_lab1->setVisible(!linkText.isEmpty());
    showNotice();
}

} // namespace postern

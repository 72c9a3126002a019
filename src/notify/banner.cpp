/*
 * Draws the progress window's banner: blank white until navigate stores an address, then the
 * stored picture stretched over the whole widget with the slogan written on it; clear empties both
 * texts and returns it to blank.
 */
#include "notify/banner.h"

#include "notify/look.h"

#include <QPainter>

namespace postern {

BannerView::BannerView(QWidget* parent) : QWidget(parent), m_picture(Picture(QStringLiteral("banner-progress.png"))) {}

void BannerView::navigate(const QString& address, const QString& slogan) {
    m_address = address;
    m_slogan = slogan;
    update();
}

void BannerView::clear() {
    m_address.clear();
    m_slogan.clear();
    update();
}

// Only the address decides between blank and banner; a slogan given with an empty address is never
// drawn.
void BannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_address.isEmpty()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_picture);
    // The slogan beside the mark, white over a dark shadow so it reads on every shade of the sky.
    const QRect text(width() * 99 / 416, height() * 40 / 83, width() - width() * 99 / 416 - 6, height() * 22 / 83);
    painter.setFont(DesignFont(QStringLiteral("MS Sans Serif"), 9.75, true));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setPen(Qt::black);
    painter.drawText(text.translated(1, 1), flags, m_slogan);
    painter.setPen(Qt::white);
    painter.drawText(text, flags, m_slogan);
}

} // namespace postern

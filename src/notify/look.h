#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QtGlobal>

class QWidget;

// Units, colours, fonts and pictures shared by every window of the program.
namespace postern {

// Window layouts are designed in twips; the screen has 15 of them per pixel (Qt scales for dense screens).
inline constexpr int TwipsPerPixel = 15;

// Nearest whole pixel of a twips measure.
constexpr int Px(double twips) {
    const double px = twips / TwipsPerPixel;
    return static_cast<int>(px < 0 ? px - 0.5 : px + 0.5);
}

inline QRect PxRect(int leftTw, int topTw, int widthTw, int heightTw) {
    return QRect(Px(leftTw), Px(topTw), Px(widthTw), Px(heightTw));
}

// Colours are stored as &H00BBGGRR& values: red in the low byte.
constexpr QRgb VbRgb(quint32 bbggrr) {
    return qRgb(static_cast<int>(bbggrr & 0xFF), static_cast<int>((bbggrr >> 8) & 0xFF),
                static_cast<int>((bbggrr >> 16) & 0xFF));
}
inline QColor VbColor(quint32 bbggrr) {
    return QColor::fromRgb(VbRgb(bbggrr));
}

// The program's own colours.
inline constexpr quint32 ColorWhite = 0x00FFFFFF;
inline constexpr quint32 ColorSkyBlue = 0x00FFEE9D; // lower gradient colour
inline constexpr quint32 ColorLabelBlue = 0x00AB6D21;
inline constexpr quint32 ColorErrorRed = 0x000000FF;
// Error texts (the wizard's error line, a field label that needs attention): a red dark enough to read on white
// at 4.5 : 1 (pure red gives 4 : 1); ColorErrorRed stays for the required-field marks.
inline constexpr quint32 ColorErrorText = 0x000000C8;

// A control that stands on the program's own light colours (an option on the wizard's gradient, a box on the
// options window) is drawn in the style's own light colours, whatever the desktop's palette: a dark palette would
// fill its circle or square dark on a light page.
void UseLightControlColours(QWidget* control);

// A font by its design family name and point size. The size is fixed in pixels as at 96 dots per inch, so
// text keeps its place in the twips layout whatever the screen reports; a metric-compatible face stands in
// for the classic sans-serif names when fontconfig offers none by those names.
QFont DesignFont(const QString& family, double points, bool bold = false);

// One of the program's own pictures by file name ("logo.png", "close.png", "progress.png", "banner.png",
// "banner-progress.png", "logo-narrow.png", "icon-32.png", "icon.svg"); a null pixmap for an unknown name.
// Use this (or call InitPictures() first) rather than a ":/postern/..." path, so the pictures are linked in. On a
// screen of more than single density the picture's twice-size drawing is given where there is one (its
// deviceIndependentSize() is the picture's size on screen).
QPixmap Picture(const QString& name);
void InitPictures();
// Resource path of a picture or sound ("newalert.wav"), for APIs that take a path or URL.
QString PicturePath(const QString& name);

} // namespace postern

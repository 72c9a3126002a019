#pragma once

#include <QString>

class QLabel;
class QObject;
class QWidget;

// What assistive technology (a screen reader through at-spi) is told about the windows: decorations are left out,
// link labels are links, and buttons and boxes carry mnemonics that do not clash within their window.
namespace postern {

// Keeps widget out of its parent's accessible children: the circles (every Shape is left out without this call),
// shadow copies of a text, pictures and drawn banners that say nothing a text beside them does not.
void HideFromAssistiveTech(QWidget* widget);
bool HiddenFromAssistiveTech(const QObject* object);

// A label that acts as a link: a tab stop, reported as a link named by its text. The label activates itself on
// Enter, Return or Space (LinkKey tells its key handler which keys those are).
void MarkAsLink(QLabel* label);
bool LinkKey(int key);
// Paints a link label's plain text as a label that takes no focus would (a label that takes the focus lays its
// text out through a text document, a pixel off), and the style's focus frame while it has the focus.
void PaintLink(QLabel* label);

// Gives each caption of one window a mnemonic no other caption of that window has: the first letter of a word not
// yet taken, else any letter not yet taken, else none. A '&' of the text itself is doubled.
class Mnemonics final {
public:
    QString add(const QString& text);
    // The letters taken so far, lower case.
    QString taken() const { return m_taken; }

private:
    QString m_taken;
};

// The text without its mnemonic marks, as it reads.
QString WithoutMnemonic(const QString& text);

} // namespace postern

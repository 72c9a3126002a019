#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The text of a Windows registry export file, kept line by line so that a rewrite changes only the values that
// were set or deleted. Pure functions over text; the store (settings.cpp) does the file handling.
namespace postern::regfile {

inline constexpr QStringView Version5Header = u"Windows Registry Editor Version 5.00";
inline constexpr QStringView Regedit4Header = u"REGEDIT4";

// One logical line of a section: a named value (with its continuation lines), or anything else kept verbatim
// (blank lines, comments, the default value "@", lines that do not parse).
struct Entry {
    QStringList lines; // as in the file, without line ends
    QString name;      // the value's name, unescaped (named values only)
    QString data;      // what follows '=', continuation lines joined (named values only)
    bool isValue = false;
};

struct Section {
    QString key;        // the text between the brackets, trimmed
    QString headerLine; // as in the file
    QList<Entry> entries;
};

struct Document {
    bool valid = true;     // false: not a registry export; nothing in it is read
    bool unicode = true;   // "Version 5.00" (hex(1) data is UTF-16LE); false for REGEDIT4 (8-bit)
    QString headerLine;    // empty for an empty file
    QList<Entry> preamble; // lines between the header and the first section
    QList<Section> sections;
};

// Reads UTF-8 (Latin-1 when the bytes are not UTF-8) or UTF-16 with a byte-order mark; CR LF or LF line ends.
// An empty file gives an empty valid document; a file whose first line is not a registry export header gives
// an invalid one.
Document parse(QByteArrayView bytes);
// UTF-8 text with LF line ends; an empty document gains the version 5 header.
QByteArray serialize(const Document& doc);

// Key names compare case-insensitively, trailing backslashes aside; HKCU and HKLM stand for their long names.
bool sameKey(QStringView a, QStringView b);

// The text of a REG_SZ value from the data after '=': a quoted string with \\ and \" escapes, or hex(1): bytes.
// Anything else (dword:, hex:, hex(n):, "-", a damaged string) is not a string. The text ends at the first NUL.
std::optional<QString> stringData(QStringView data, bool unicode);

// The last value of that name in any section of that key, as text; empty when missing or not a string.
QString readString(const Document& doc, QStringView key, QStringView name);
// Replaces the last value of that name in that key (keeping its spelling and place) and drops earlier ones, or
// adds the value at the end of the key's last section, or adds the section at the end of the file.
void setString(Document& doc, QStringView key, const QString& name, const QString& text);
// Removes every value of that name in that key. Returns whether there was one.
bool removeValue(Document& doc, QStringView key, QStringView name);

// The line(s) of a string value: "name"="text", or hex(1): in regedit's wrapping when the text holds control
// characters (line ends, NUL) that a quoted string cannot carry.
QStringList formatString(QStringView name, QStringView text, bool unicode);
QString quote(QStringView text); // "text" with \ and " escaped

} // namespace postern::regfile

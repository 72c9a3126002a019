/*
 * Reads and rewrites the text of a registry export while keeping every line it does not touch.
 * parse() decodes the bytes, checks the header and groups the lines into a preamble and sections
 * of entries, joining a value's continuation lines into one data string; serialize() writes the
 * kept lines back out. readString, setString and removeValue find values through matches(), which
 * compares keys after normalisedKey() and names case-insensitively. New values come from
 * formatString() and makeValue(), so they look exactly like parsed ones.
 */
#include "platform/regfile.h"

#include <QStringDecoder>

namespace postern::regfile {

namespace {

QString decode(QByteArrayView bytes) {
    const auto starts = [&](std::initializer_list<unsigned char> bom) {
        if (bytes.size() < qsizetype(bom.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char b : bom)
            if (static_cast<unsigned char>(bytes[i++]) != b)
                return false;
        return true;
    };
    if (starts({0xFF, 0xFE})) {
        QStringDecoder d(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        return d(bytes.sliced(2));
    }
    if (starts({0xFE, 0xFF})) {
        QStringDecoder d(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless);
        return d(bytes.sliced(2));
    }
    // The UTF-8 mark is dropped before decoding so it does not stand in front of the header, which
    // would then fail to compare equal.
    if (starts({0xEF, 0xBB, 0xBF}))
        bytes = bytes.sliced(3);
    // A single invalid sequence sends the whole file to Latin-1, which maps every byte to one
    // character and so cannot fail.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) // hand-edited in an 8-bit code page
        return QString::fromLatin1(bytes.data(), bytes.size());
    return text;
}

// setString uses this to find the blank lines that close a section.
bool isBlank(const Entry& e) {
    for (const QString& l : e.lines)
        if (!l.trimmed().isEmpty())
            return false;
    return true;
}

// Reads a quoted text starting at s[pos] == '"'. On success pos is just past the closing quote.
std::optional<QString> readQuoted(QStringView s, qsizetype& pos) {
    QString out;
    // Starts after the opening quote; pos moves only once the closing quote is found, so a failed
    // read leaves it unchanged.
    qsizetype i = pos + 1;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) {
            out += s[i + 1];
            i += 2;
            continue;
        }
        if (c == u'"') {
            pos = i + 1;
            return out;
        }
        out += c; // includes a backslash before any other character, as regedit leaves it
        ++i;
    }
    return std::nullopt;
}

// The shape name=data found on one line; only the name is decoded, and data stays in file form.
struct ValueLine {
    bool isValueLine = false; // "name"=... or @=...
    bool named = false;
    QString name;
    QString data;
};

// Anything not a value line, including a quoted name not followed by '=', gives a default
// ValueLine, so parse() keeps the line verbatim.
ValueLine parseValueLine(QStringView line) {
    ValueLine v;
    const QStringView t = line.trimmed();
    qsizetype pos = 0;
    if (t.startsWith(u'"')) {
        auto name = readQuoted(t, pos);
        if (!name)
            return v;
        v.name = *name;
        v.named = true;
    } else if (t.startsWith(u'@')) {
        pos = 1;
    } else {
        return v;
    }
    while (pos < t.size() && (t[pos] == u' ' || t[pos] == u'\t'))
        ++pos;
    if (pos >= t.size() || t[pos] != u'=')
        return {};
    v.isValueLine = true;
    v.data = t.mid(pos + 1).trimmed().toString();
    return v;
}

// Quoted data never continues; other data continues while its line ends in a backslash.
bool continues(QStringView data, const QString& line) {
    return !data.startsWith(u'"') && line.trimmed().endsWith(u'\\');
}

QString normalisedKey(QStringView key) {
    QStringView k = key.trimmed();
    while (k.endsWith(u'\\'))
        k.chop(1);
    const qsizetype slash = k.indexOf(u'\\');
    const QStringView root = slash < 0 ? k : k.left(slash);
    const QStringView rest = slash < 0 ? QStringView() : k.mid(slash);
    QString r;
    if (root.compare(u"HKCU", Qt::CaseInsensitive) == 0)
        r = QStringLiteral("HKEY_CURRENT_USER");
    else if (root.compare(u"HKLM", Qt::CaseInsensitive) == 0)
        r = QStringLiteral("HKEY_LOCAL_MACHINE");
    else
        r = root.toString();
    return QString(r + rest).toCaseFolded();
}

// Each comma-separated part must be one or two hex digits: "41,0a," gives two bytes, while
// "41,,0a" or "410" gives nullopt.
std::optional<QByteArray> hexBytes(QStringView body) {
    QByteArray out;
    const QList<QStringView> parts = body.split(u',');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView p = parts[i].trimmed();
        if (p.isEmpty() && i == parts.size() - 1)
            break; // a trailing comma, or no bytes at all
        if (p.isEmpty() || p.size() > 2)
            return std::nullopt;
        bool ok = false;
        const uint b = p.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        out += char(b);
    }
    return out;
}

// A terminating 00 (or 00,00) in hex(1) data thus never shows in the text.
QString upToNul(QString s) {
    const qsizetype nul = s.indexOf(QChar(u'\0'));
    if (nul >= 0)
        s.truncate(nul);
    return s;
}

// A quoted string is one line of UTF-8 text: control characters (tab aside) and lone surrogates need hex(1).
bool needsHex(QStringView text) {
    // isValidUtf16 is false for a lone surrogate, which UTF-8 output cannot carry.
    if (!text.isValidUtf16())
        return true;
    for (QChar c : text)
        if (c.unicode() < 0x20 && c != u'\t')
            return true;
    return false;
}

struct Match {
    qsizetype section;
    qsizetype entry;
};

// Matches are in file order, across every section whose key normalises alike, so the last element
// is the value latest in the file.
QList<Match> matches(const Document& doc, QStringView key, QStringView name) {
    QList<Match> out;
    const QString k = normalisedKey(key);
    for (qsizetype s = 0; s < doc.sections.size(); ++s) {
        const Section& sec = doc.sections[s];
        if (normalisedKey(sec.key) != k)
            continue;
        for (qsizetype e = 0; e < sec.entries.size(); ++e) {
            const Entry& en = sec.entries[e];
            if (en.isValue && en.name.compare(name, Qt::CaseInsensitive) == 0)
                out.append({s, e});
        }
    }
    return out;
}

// The existing name's spelling is passed in by setString, so a rewrite keeps it.
Entry makeValue(const QString& name, QStringView text, bool unicode) {
    Entry e;
    e.lines = formatString(name, text, unicode);
    e.name = name;
    e.isValue = true;
    // Joined as parse() joins continuation lines, so that the entry reads back as a parsed one would.
    QString data = parseValueLine(e.lines.first()).data;
    for (qsizetype i = 1; i < e.lines.size(); ++i) {
        data = data.trimmed();
        data.chop(1);
        data += e.lines[i].trimmed();
    }
    e.data = data;
    return e;
}

Entry blankLine() {
    Entry e;
    e.lines = QStringList{QString()};
    return e;
}

} // namespace

Document parse(QByteArrayView bytes) {
    Document doc;
    const QString text = decode(bytes);
    QStringList lines = text.split(u'\n');
    // The empty piece after the final line end is not a line; kept, serialize() would add one
    // blank line on each round.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);

    // Blank lines before the header are dropped, since serialize() always writes the header first.
    qsizetype first = 0;
    while (first < lines.size() && lines[first].trimmed().isEmpty())
        ++first;
    if (first == lines.size())
        return doc; // empty: no values, but nothing damaged either
    const QString header = lines[first].trimmed();
    // headerLine keeps the file's own spelling and spacing for serialize().
    if (header.compare(Version5Header, Qt::CaseInsensitive) == 0) {
        doc.unicode = true;
    } else if (header.compare(Regedit4Header, Qt::CaseInsensitive) == 0) {
        doc.unicode = false;
    } else {
        doc.valid = false;
        return doc;
    }
    doc.headerLine = lines[first];

    QList<Entry>* target = &doc.preamble;
    for (qsizetype i = first + 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString t = line.trimmed();
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            Section s;
            s.key = t.mid(1, t.size() - 2).trimmed();
            s.headerLine = line;
            doc.sections.append(s);
            // Appending may move the sections in memory, so target is set again right after each
            // append and never left dangling.
            target = &doc.sections.last().entries;
            continue;
        }
        Entry e;
        e.lines.append(line);
        const ValueLine v = parseValueLine(line);
        if (v.isValueLine) {
            QString data = v.data;
            // Continuation lines of hex data; a section header is never one, even after a stray backslash.
            while (continues(v.data, e.lines.last()) && i + 1 < lines.size() &&
                   !lines[i + 1].trimmed().startsWith(u'[')) {
                ++i;
                e.lines.append(lines[i]);
                data = data.trimmed();
                data.chop(1);
                data += lines[i].trimmed();
            }
            // A default value @ has its data joined too but stays isValue false, so matches()
            // never picks it.
            e.isValue = v.named;
            e.name = v.name;
            e.data = data;
        }
        target->append(e);
    }
    return doc;
}

QByteArray serialize(const Document& doc) {
    QStringList out;
    out.append(doc.headerLine.isEmpty() ? Version5Header.toString() : doc.headerLine);
    for (const Entry& e : doc.preamble)
        out += e.lines;
    for (const Section& s : doc.sections) {
        out.append(s.headerLine);
        for (const Entry& e : s.entries)
            out += e.lines;
    }
    // Always UTF-8 with LF, whatever was read, but the header line is written back as read, so a
    // REGEDIT4 file stays REGEDIT4.
    return (out.join(u'\n') + u'\n').toUtf8();
}

bool sameKey(QStringView a, QStringView b) {
    return normalisedKey(a) == normalisedKey(b);
}

// A quoted string must make up the whole data: trailing text after the closing quote makes it not
// a string.
std::optional<QString> stringData(QStringView data, bool unicode) {
    const QStringView d = data.trimmed();
    if (d.startsWith(u'"')) {
        qsizetype pos = 0;
        auto s = readQuoted(d, pos);
        if (!s || !d.mid(pos).trimmed().isEmpty())
            return std::nullopt;
        return upToNul(*s);
    }
    constexpr QStringView hex1 = u"hex(1):";
    if (d.startsWith(hex1, Qt::CaseInsensitive)) {
        const auto bytes = hexBytes(d.mid(hex1.size()));
        if (!bytes)
            return std::nullopt;
        if (!unicode)
            return upToNul(QString::fromLatin1(*bytes));
        QString s;
        // Bytes pair up low then high, so 41,00,0a,00 gives A and a line feed; a final byte
        // without a partner is not read.
        for (qsizetype i = 0; i + 1 < bytes->size(); i += 2)
            s += QChar(char16_t(uchar(bytes->at(i)) | (uchar(bytes->at(i + 1)) << 8)));
        return upToNul(s);
    }
    return std::nullopt;
}

// Among duplicates, the one last in file order is read, which is also the one setString keeps.
QString readString(const Document& doc, QStringView key, QStringView name) {
    if (!doc.valid)
        return {};
    const QList<Match> m = matches(doc, key, name);
    if (m.isEmpty())
        return {};
    const Entry& e = doc.sections[m.last().section].entries[m.last().entry];
    return stringData(e.data, doc.unicode).value_or(QString());
}

void setString(Document& doc, QStringView key, const QString& name, const QString& text) {
    if (doc.headerLine.isEmpty()) {
        doc.headerLine = Version5Header.toString();
        doc.unicode = true;
        if (doc.preamble.isEmpty())
            doc.preamble.append(blankLine());
    }
    const QList<Match> m = matches(doc, key, name);
    // Earlier duplicates are removed from last to first, so no removal shifts the index of one
    // still to be removed.
    if (!m.isEmpty()) {
        const Match keep = m.last();
        Entry& e = doc.sections[keep.section].entries[keep.entry];
        e = makeValue(e.name, text, doc.unicode);
        for (qsizetype i = m.size() - 2; i >= 0; --i)
            doc.sections[m[i].section].entries.removeAt(m[i].entry);
        return;
    }
    // The value goes before the trailing blank lines of the key's last section, so they stay as
    // the gap before the next section.
    for (qsizetype s = doc.sections.size() - 1; s >= 0; --s) {
        if (!sameKey(doc.sections[s].key, key))
            continue;
        QList<Entry>& entries = doc.sections[s].entries;
        qsizetype at = entries.size();
        while (at > 0 && isBlank(entries[at - 1]))
            --at;
        entries.insert(at, makeValue(name, text, doc.unicode));
        return;
    }
    // A new section, set off from what precedes it by a blank line as regedit writes it.
    QList<Entry>& before = doc.sections.isEmpty() ? doc.preamble : doc.sections.last().entries;
    // A new section gets a blank line before it unless one is already there, and one after it.
    if (before.isEmpty() || !isBlank(before.last()))
        before.append(blankLine());
    Section s;
    s.key = key.toString();
    s.headerLine = u'[' + s.key + u']';
    s.entries.append(makeValue(name, text, doc.unicode));
    s.entries.append(blankLine());
    doc.sections.append(s);
}

bool removeValue(Document& doc, QStringView key, QStringView name) {
    const QList<Match> m = matches(doc, key, name);
    for (qsizetype i = m.size() - 1; i >= 0; --i)
        doc.sections[m[i].section].entries.removeAt(m[i].entry);
    return !m.isEmpty();
}

// The inverse of readQuoted: only backslash and double quote gain a backslash.
QString quote(QStringView text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

QStringList formatString(QStringView name, QStringView text, bool unicode) {
    const QString head = quote(name) + u'=';
    if (!needsHex(text))
        return {head + quote(text)};

    QStringList bytes;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Version 5 gives two bytes per UTF-16 unit, low then high ('A' is 41,00); REGEDIT4 gives
        // one byte, any character above 0xFF becoming the byte of '?'.
        if (unicode) {
            bytes.append(QString::number(u & 0xFF, 16).rightJustified(2, u'0'));
            bytes.append(QString::number(u >> 8, 16).rightJustified(2, u'0'));
        } else {
            bytes.append(QString::number(u > 0xFF ? '?' : u, 16).rightJustified(2, u'0'));
        }
    }
    // regedit's wrapping: lines of at most 80 columns, each but the last ending in ",\", the next indented.
    QStringList lines;
    QString line = head + u"hex(1):";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool last = i == bytes.size() - 1;
        const QString piece = bytes[i] + (last ? QString() : QStringLiteral(","));
        // The ':' check keeps at least one byte on the head line however long the name is.
        if (line.size() + piece.size() > 78 && !line.endsWith(u':')) {
            lines.append(line + u'\\');
            line = QStringLiteral("  ");
        }
        line += piece;
    }
    lines.append(line);
    return lines;
}

} // namespace postern::regfile

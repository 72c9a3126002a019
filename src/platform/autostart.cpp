/*
 * Writes, reads and removes the per-user autostart desktop entry. desktopEntry() builds the text
 * by quoting the program through execArgument() and the string escapes. programOf() finds the Exec
 * key of the main group and undoes both layers in execArguments(). write() hands the bytes to
 * writeFileAtomically. None of the three operations reports failure, and each leaves a folder at
 * the path alone.
 */
#include "platform/autostart.h"

#include "platform/atomicfile.h"
#include "platform/logging.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

namespace postern::autostart {

namespace {

// read() hands programOf at most this many bytes, so the rest of a longer file is never seen.
constexpr qsizetype MaxEntrySize = 64 * 1024;

// Characters after which an argument must be quoted (freedesktop Desktop Entry, "The Exec key").
bool isReserved(QChar c) {
    static constexpr QStringView reserved = u" \t\n\"'\\><~|&;$*?#()`";
    return reserved.contains(c);
}

// The escapes of a value of type string: applied after the quoting rule when writing, before it when reading.
QString escapeString(QStringView s) {
    // Only backslash, newline, tab and carriage return are escaped; a space stays as it is, though
    // unescapeString also accepts \s.
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\r':
            out += u"\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescapeString(QStringView s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i].unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'\\':
            out += u'\\';
            break;
        // An unknown escape such as \" is kept whole, backslash included, so the quoting rule
        // applied after it still sees that backslash.
        default:
            out += u'\\';
            out += s[i];
        }
    }
    return out;
}

} // namespace

QString execArgument(const QString& arg) {
    QString quoted;
    // An empty argument needs quotes too, or it would vanish from the line; it is written as "".
    bool needQuotes = arg.isEmpty();
    for (QChar c : arg)
        needQuotes = needQuotes || isReserved(c);
    if (needQuotes) {
        quoted += u'"';
        for (QChar c : arg) {
            // Inside quotes these four characters take a backslash: a"b becomes "a\"b", which
            // escapeString then writes as "a\\"b" in the file.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    } else {
        quoted = arg;
    }
    // Percent signs are doubled after quoting, so 50% is written as 50%% and execArguments reads
    // it back as 50%.
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return escapeString(quoted);
}

QStringList execArguments(QStringView fileValue) {
    const QString s = unescapeString(fileValue);
    QStringList args;
    QString current;
    bool inArg = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (inQuotes) {
            if (c == u'\\' && i + 1 < s.size()) {
                // A quoted backslash takes the next character literally; a backslash that ends the
                // text falls through to the last branch and is kept.
                current += s[++i];
            } else if (c == u'%' && i + 1 < s.size() && s[i + 1] == u'%') {
                current += u'%';
                ++i;
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                current += c;
            }
            continue;
        }
        // Only inArg decides whether an argument is appended, so runs of blanks give no empty
        // arguments: "a b"  c gives a b and c.
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArg)
                args.append(current);
            current.clear();
            inArg = false;
            continue;
        }
        inArg = true;
        // A quote opens a quoted part inside the current argument: ab"c d" gives the one argument
        // abc d.
        if (c == u'"') {
            inQuotes = true;
        } else if (c == u'%' && i + 1 < s.size() && s[i + 1] == u'%') {
            current += u'%';
            ++i;
        } else {
            current += c;
        }
    }
    // An unclosed quote discards every argument, so programOf then returns the empty text.
    if (inQuotes)
        return {};
    if (inArg)
        args.append(current);
    return args;
}

QByteArray desktopEntry(const QString& program) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n"
                                  "Name=KorvaMAIL\n"
                                  "Comment=KorvaMAIL POP3Retriever\n");
    // Once the program is removed (a package taken off), the desktop skips the entry instead of failing to start
    // a missing file at every log-in.
    text += u"TryExec=" + escapeString(program) + u'\n';
    // TryExec above carries only the string escapes. Exec holds the program as one quoted
    // argument, so blanks in its path survive.
    text += u"Exec=" + execArgument(program) + u'\n';
    text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

QString programOf(QByteArrayView entry) {
    const QStringList lines = QString::fromUtf8(entry.data(), entry.size()).split(u'\n');
    bool inMainGroup = false;
    QString exec;
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(u'[')) {
            // Only keys of the [Desktop Entry] group count; any other group header switches them
            // off until that header comes back.
            inMainGroup = t == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || t.startsWith(u'#'))
            continue;
        const qsizetype eq = t.indexOf(u'=');
        // The key must be exactly Exec, so a key such as Exec[de] is ignored; when Exec appears
        // twice, the later value wins.
        if (eq > 0 && QStringView(t).left(eq).trimmed() == u"Exec")
            exec = QStringView(t).mid(eq + 1).trimmed().toString();
    }
    const QStringList args = execArguments(exec);
    // The first argument is the program; an empty Exec value or one with unbalanced quotes gives
    // the empty text.
    return args.isEmpty() ? QString() : args.first();
}

void write(const QString& path, const QString& program) {
    if (!paths::ensureDir(QFileInfo(path).absolutePath())) {
        qCWarning(lcSettings) << "cannot create the folder of" << path;
        return;
    }
    if (QFileInfo(path).isDir())
        return;
    writeFileAtomically(path, desktopEntry(program), 0644);
}

QString read(const QString& path) {
    QFile f(path);
    // A folder or an unreadable path reads as no program.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return {};
    return programOf(f.read(MaxEntrySize));
}

void remove(const QString& path) {
    if (QFileInfo(path).isDir())
        return;
    QFile::remove(path);
}

} // namespace postern::autostart

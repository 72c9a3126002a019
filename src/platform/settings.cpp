/*
 * Keeps the program's string settings as values in a registry export file, loading and rewriting
 * the whole file through regfile on each call. The Run value under the local-machine root is sent
 * to the autostart file instead. Each write loads the file, leaves it alone when it cannot be
 * read, starts from an empty document when its content is not a registry export, and saves it with
 * writeFileAtomically at mode 0600. The typed getters read the raw string through stored() and
 * fall back to the row from settingRow() when it is empty, unknown or out of range.
 */
#include "platform/settings.h"

#include "platform/atomicfile.h"
#include "platform/autostart.h"
#include "platform/logging.h"
#include "platform/paths.h"
#include "platform/regfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringTokenizer>

namespace postern {

namespace {

// A settings file is a few hundred bytes; anything far larger is not ours and counts as damaged.
constexpr qint64 MaxFileSize = 1024 * 1024;

QString rootName(Root root) {
    return root == Root::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

QString keyName(Root root, const QString& keyPath) {
    return rootName(root) + u'\\' + keyPath;
}

// Reads, writes and deletes of this one value go to the autostart file, never into the settings
// file.
bool isRunEntry(Root root, const QString& keyPath, const QString& name) {
    return root == Root::LocalMachine && regfile::sameKey(keyPath, QStringView(RunKey)) &&
           name.compare(QStringView(RunValue), Qt::CaseInsensitive) == 0;
}

// Names and key paths must fit on one line of the file; the empty name is the default value "@", which the
// program never uses.
bool usable(const QString& keyPath, const QString& name) {
    const auto oneLine = [](const QString& s) {
        return !s.contains(u'\n') && !s.contains(u'\r') && !s.contains(QChar(u'\0'));
    };
    // Line breaks or NUL would split the file's line, and brackets would break the [key] section
    // header built from keyPath.
    return !name.isEmpty() && !keyPath.trimmed().isEmpty() && oneLine(keyPath) && oneLine(name) &&
           !keyPath.contains(u'[') && !keyPath.contains(u']');
}

// Missing: nothing at the path; Read: doc filled, perhaps invalid; Unreadable: something there
// that could not be read.
struct Loaded {
    enum Status { Missing, Read, Unreadable } status = Missing;
    regfile::Document doc;
};

// Reads are frequent and their failures harmless, so only the writers' failures are warnings.
Loaded load(const QString& path, bool forWrite) {
    const auto report = [forWrite, &path](const char* what) {
        if (forWrite)
            qCWarning(lcSettings) << what << path;
        else
            qCDebug(lcSettings) << what << path;
    };
    Loaded l;
    const QFileInfo info(path);
    // A link whose target is missing still counts as present; not being a file, it is Unreadable,
    // so no write replaces it.
    if (!info.exists() && !info.isSymLink())
        return l;
    // Only a regular file is opened: a folder or a pipe in its place is left alone, and never written over.
    QFile f(path);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        report("settings file cannot be read:");
        l.status = Loaded::Unreadable;
        return l;
    }
    // One byte past the limit is enough to tell a file that is too large.
    const QByteArray bytes = f.read(MaxFileSize + 1);
    if (f.error() != QFileDevice::NoError) {
        report("settings file cannot be read:");
        l.status = Loaded::Unreadable;
        return l;
    }
    l.status = Loaded::Read;
    // Too large is treated like not a registry export: invalid, so reads give empty and the next
    // write replaces it.
    if (bytes.size() > MaxFileSize) {
        l.doc.valid = false;
    } else {
        l.doc = regfile::parse(bytes);
    }
    if (!l.doc.valid)
        report("settings file is not a registry export, its values read as empty:");
    return l;
}

void save(QString path, const regfile::Document& doc, bool keepDamaged) {
    // A settings file linked from elsewhere (a dotfiles folder) stays linked: the file behind the link is replaced.
    const QFileInfo info(path);
    // A link with a resolvable target is written through, so the link stays in place and no folder
    // is created.
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty()) {
        path = info.canonicalFilePath();
        writeFileAtomically(path, regfile::serialize(doc), 0600, keepDamaged ? path + u".damaged" : QString());
        return;
    }
    // An existing folder that could not be made private, such as one not this user's, is still
    // written into.
    const QString dir = info.absolutePath();
    if (!paths::ensurePrivateDir(dir) && !QFileInfo(dir).isDir()) {
        qCWarning(lcSettings) << "cannot create the settings folder" << dir;
        return;
    }
    writeFileAtomically(path, regfile::serialize(doc), 0600, keepDamaged ? path + u".damaged" : QString());
}

} // namespace

// An empty path picks the XDG default for that file.
SettingsStore::SettingsStore(QString filePath, QString autostartPath)
    : m_path(filePath.isEmpty() ? paths::settingsFile() : std::move(filePath)),
      m_autostart(autostartPath.isEmpty() ? paths::autostartFile() : std::move(autostartPath)) {}

void SettingsStore::WriteStringValue(Root root, const QString& keyPath, const QString& name, const QString& text) {
    if (isRunEntry(root, keyPath, name)) {
        autostart::write(m_autostart, text);
        return;
    }
    if (!usable(keyPath, name))
        return;
    // The whole file is read before each write so that all its other values are carried into the
    // rewrite.
    Loaded l = load(m_path, true);
    if (l.status == Loaded::Unreadable)
        return; // its values cannot be carried over, so it is not replaced
    // Damaged content cannot be merged into, so the value goes into a fresh document that replaces
    // the file.
    const bool damaged = !l.doc.valid;
    if (damaged)
        l.doc = regfile::Document();
    regfile::setString(l.doc, keyName(root, keyPath), name, text);
    save(m_path, l.doc, damaged);
}

QString SettingsStore::ReadStringValue(Root root, const QString& keyPath, const QString& name) const {
    if (isRunEntry(root, keyPath, name))
        return autostart::read(m_autostart);
    if (!usable(keyPath, name))
        return {};
    const Loaded l = load(m_path, false);
    if (l.status != Loaded::Read)
        return {};
    return regfile::readString(l.doc, keyName(root, keyPath), name);
}

void SettingsStore::DeleteValue(Root root, const QString& keyPath, const QString& name) {
    if (isRunEntry(root, keyPath, name)) {
        autostart::remove(m_autostart);
        return;
    }
    if (!usable(keyPath, name))
        return;
    Loaded l = load(m_path, true);
    // A missing, unreadable or damaged file is left alone, and a file is saved only when a value
    // was actually removed.
    if (l.status != Loaded::Read || !l.doc.valid)
        return;
    if (regfile::removeValue(l.doc, keyName(root, keyPath), name))
        save(m_path, l.doc, false);
}

// Every setting is a string under the user root's SettingsKey, named by settingName.
QString SettingsStore::stored(Setting setting) const {
    return ReadStringValue(Root::CurrentUser, QString::fromUtf16(SettingsKey), settingName(setting));
}

QString SettingsStore::text(Setting setting) const {
    const SettingRow& row = settingRow(setting);
    QString v = stored(setting);
    if (v.isEmpty())
        return row.fallback.toString();
    // A Word setting takes only the space-separated words of onText: with onText "alpha beta", a
    // stored "gamma" gives the fallback.
    if (row.kind == SettingKind::Word && !row.onText.split(u' ').contains(v))
        return row.fallback.toString();
    return v;
}

void SettingsStore::set(Setting setting, const QString& text) {
    WriteStringValue(Root::CurrentUser, QString::fromUtf16(SettingsKey), settingName(setting), text);
}

// nullopt means unset, so a caller can tell it from a stored off.
std::optional<bool> SettingsStore::storedFlag(Setting setting) const {
    const SettingRow& row = settingRow(setting);
    const QString v = stored(setting);
    if (v.isEmpty())
        return std::nullopt;
    switch (row.kind) {
    case SettingKind::Marker:
        return true;
    // Text that does not parse counts as 0, so it reads as off.
    case SettingKind::Box:
        return v.toInt() != 0;
    // Only the exact onText, case included, is on.
    case SettingKind::OnlyOne:
        return v == row.onText;
    case SettingKind::Text:
    case SettingKind::Word:
    case SettingKind::HostPort:
    case SettingKind::Number:
    case SettingKind::Origin:
    case SettingKind::Choice:
        break;
    }
    qCWarning(lcSettings) << "not an on/off setting:" << row.name;
    return std::nullopt;
}

bool SettingsStore::flag(Setting setting) const {
    const SettingRow& row = settingRow(setting);
    // When unset, the flag is on exactly when the fallback is non-empty and equals onText.
    return storedFlag(setting).value_or(!row.fallback.isEmpty() && row.fallback == row.onText);
}

void SettingsStore::setFlag(Setting setting, bool on) {
    const SettingRow& row = settingRow(setting);
    set(setting, (on ? row.onText : row.offText).toString());
}

int SettingsStore::number(Setting setting) const {
    const SettingRow& row = settingRow(setting);
    bool ok = false;
    const int n = text(setting).trimmed().toInt(&ok);
    // With low 1 and high 10, a stored 12 or a text that does not parse gives the fallback.
    return ok && n >= row.low && n <= row.high ? n : row.fallback.toInt();
}

HostPort SettingsStore::hostPort(Setting setting) const {
    const SettingRow& row = settingRow(setting);
    // The fallback host only: a stored ":8080" keeps its port.
    HostPort hp = parseHostPort(stored(setting), quint16(row.low));
    if (hp.host.isEmpty())
        hp.host = row.fallback.toString();
    return hp;
}

WebOrigin SettingsStore::origin(Setting setting) const {
    // The fallback host only: a stored "http://" or ":8080" keeps its scheme and port.
    WebOrigin origin = parseWebOrigin(stored(setting));
    if (origin.hostPort.host.isEmpty())
        origin.hostPort.host = settingRow(setting).fallback.toString();
    return origin;
}

// onText lists the accepted words separated by '|'; a stored word matching one case-insensitively
// comes back in onText's spelling, and anything else gives the fallback.
QString SettingsStore::choice(Setting setting) const {
    const SettingRow& row = settingRow(setting);
    const QString v = stored(setting).trimmed();
    for (const QStringView word : qTokenize(row.onText, u'|')) {
        if (!v.isEmpty() && v.compare(word, Qt::CaseInsensitive) == 0)
            return word.toString();
    }
    return row.fallback.toString();
}

// choice() has already brought the word to onText's spelling; any word not listed here gives Auto.
PopSecurity SettingsStore::popSecurity() const {
    const QString word = choice(Setting::PopSecurity);
    if (word == u"starttls")
        return PopSecurity::StartTls;
    if (word == u"tls")
        return PopSecurity::Tls;
    if (word == u"none")
        return PopSecurity::None;
    return PopSecurity::Auto;
}

// Root::LocalMachine with RunKey and RunValue is what isRunEntry looks for, so these three reach
// the autostart file.
QString SettingsStore::runEntry() const {
    return ReadStringValue(Root::LocalMachine, QString::fromUtf16(RunKey), QString::fromUtf16(RunValue));
}

void SettingsStore::setRunEntry(const QString& program) {
    WriteStringValue(Root::LocalMachine, QString::fromUtf16(RunKey), QString::fromUtf16(RunValue), program);
}

void SettingsStore::deleteRunEntry() {
    DeleteValue(Root::LocalMachine, QString::fromUtf16(RunKey), QString::fromUtf16(RunValue));
}

QString defaultPopHost() {
    return settingRow(Setting::PopHost).fallback.toString();
}

QString defaultWebHost() {
    return settingRow(Setting::WebHost).fallback.toString();
}

QString defaultServiceWord() {
    return settingRow(Setting::ServiceWord).fallback.toString();
}

int defaultCommandPacingMs() {
    return settingRow(Setting::CommandPacingMs).fallback.toInt();
}

} // namespace postern

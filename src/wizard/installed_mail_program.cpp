#include "wizard/installed_mail_program.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <array>

namespace postern {

namespace {

struct KnownProgram {
    LinuxMailProgram program;
    // The desktop entry names of the distributions' packages, Flatpak and Snap.
    std::array<const char*, 4> entries;
    const char* binary;
};

constexpr std::array<KnownProgram, 4> Known{{
    {LinuxMailProgram::Thunderbird,
     {"thunderbird.desktop", "org.mozilla.Thunderbird.desktop", "net.thunderbird.Thunderbird.desktop",
      "thunderbird_thunderbird.desktop"},
     "thunderbird"},
    {LinuxMailProgram::Evolution, {"org.gnome.Evolution.desktop", "evolution.desktop", nullptr, nullptr}, "evolution"},
    {LinuxMailProgram::KMail, {"org.kde.kmail2.desktop", "org.kde.kmail.desktop", "kmail.desktop", nullptr}, "kmail"},
    {LinuxMailProgram::ClawsMail,
     {"claws-mail.desktop", "org.claws_mail.Claws-Mail.desktop", nullptr, nullptr},
     "claws-mail"},
}};

// The entry that the desktop uses for this name: the first found along the folders. One marked Hidden=true
// stands for a removed program (a user's own entry may hide the system's).
bool entryShown(const QStringList& folders, const char* name) {
    for (const QString& folder : folders) {
        QFile entry(QDir(folder).filePath(QLatin1StringView(name)));
        if (!entry.open(QIODevice::ReadOnly))
            continue;
        // Desktop entries are small; a huge file is not one and is read only as far as needed.
        const QByteArray text = entry.read(256 * 1024);
        for (const QByteArray& line : text.split('\n')) {
            if (line.trimmed() == "Hidden=true")
                return false;
        }
        return true;
    }
    return false;
}

QStringList folders(const QByteArray& list, const QString& fallback) {
    QStringList result;
    for (const QString& folder :
         QString::fromLocal8Bit(list.isEmpty() ? fallback.toLocal8Bit() : list).split(u':', Qt::SkipEmptyParts)) {
        // Relative folders are not meant by the XDG rules and are skipped.
        if (QDir::isAbsolutePath(folder))
            result.append(folder);
    }
    return result;
}

} // namespace

MailProgramSearch SessionMailProgramSearch() {
    MailProgramSearch search;
    const QStringList home = folders(qgetenv("XDG_DATA_HOME"), QDir::homePath() + QStringLiteral("/.local/share"));
    const QStringList system = folders(qgetenv("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString& folder : home + system)
        search.applicationFolders.append(folder + QStringLiteral("/applications"));
    search.binaryFolders = folders(qgetenv("PATH"), QString());
    return search;
}

LinuxMailProgram InstalledMailProgram(const MailProgramSearch& search) {
    for (const KnownProgram& known : Known) {
        for (const char* name : known.entries) {
            if (name && entryShown(search.applicationFolders, name))
                return known.program;
        }
    }
    if (!search.binaryFolders.isEmpty()) {
        for (const KnownProgram& known : Known) {
            if (!QStandardPaths::findExecutable(QLatin1StringView(known.binary), search.binaryFolders).isEmpty())
                return known.program;
        }
    }
    return LinuxMailProgram::Thunderbird;
}

} // namespace postern

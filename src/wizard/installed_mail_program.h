#pragma once

#include <QStringList>

namespace postern {

// The Linux mail programs the setup guide has instructions for, in the order the mail-program page lists them.
enum class LinuxMailProgram { Thunderbird, Evolution, KMail, ClawsMail };

// Where to look for installed mail programs.
struct MailProgramSearch {
    QStringList applicationFolders; // folders of desktop entries, the one that overrides the others first
    QStringList binaryFolders;      // the folders of PATH
};

// The session's folders: "applications" under $XDG_DATA_HOME and each of $XDG_DATA_DIRS (with their defaults),
// and $PATH.
MailProgramSearch SessionMailProgramSearch();

// The mail program this machine has: the first of the guide's Linux programs with a desktop entry (one that is not
// marked Hidden), else the first whose program file is found; Thunderbird when there is none.
LinuxMailProgram InstalledMailProgram(const MailProgramSearch& search);

} // namespace postern

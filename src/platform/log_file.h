#pragma once

#include <QString>
#include <QStringList>

#include <QtGlobal>

namespace postern {

struct LogConfig {
    QString folder;                // where postern.log lives; created 0700, never through a symbolic link
    bool debug = false;            // the debug level too (protocol traffic); otherwise info and above
    qint64 maxBytes = 1024 * 1024; // a file grows to about this size, then becomes postern.log.1
    int keptFiles = 3;             // postern.log.1 ... postern.log.<keptFiles>; older ones go
    bool toStandardError = true;   // every line on standard error too, as before there was a file
    QByteArray journalStream = {}; // $JOURNAL_STREAM: when it names standard error, lines carry a priority
};

// The program's log: one Qt message handler that writes every message that passes the level to
// <folder>/postern.log (0600), each line with the time, the level and the category, and rotates the file by size.
// Messages are masked where they are made (passwords, the service word): the file only receives them.
class LogFile {
public:
    // Installs the handler; true when the file could be opened (otherwise standard error only). Once a process.
    static bool install(const LogConfig& config);
    // Restores Qt's handler and closes the file.
    static void uninstall();
    // The folder's default: $XDG_STATE_HOME/KorvaMAIL (~/.local/state/KorvaMAIL).
    static QString defaultFolder();
    // The file written to now (empty when none), and its last lines, for a summary to hand in.
    static QString path();
    static QStringList lastLines(int count);

    // The journal's priority prefix ("<6>") for a message type, and whether journalStream ("device:inode")
    // names the file open as descriptor fd.
    static QByteArray journalPrefix(QtMsgType type);
    static bool isJournal(const QByteArray& journalStream, int fd);
};

} // namespace postern

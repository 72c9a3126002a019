#pragma once

#include <QString>
#include <QStringList>

namespace postern {

class SettingsStore;

// A summary to hand to support: the program's version, the platform, every setting without its secret (the
// service word is only said to be set or not), where the log is and its last lines.
QString DiagnosticSummary(const SettingsStore& settings, const QString& platformName, const QString& logPath,
                          const QStringList& logLines);

} // namespace postern

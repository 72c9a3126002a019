/*
 * Builds a text report, one item per line: the program version, the operating system, Qt and the
 * platform, each row of the settings table with its quoted value, the log path, and the given log
 * lines. The report ends with a newline.
 */
#include "shell/diagnostics.h"

#include "platform/settings.h"
#include "platform/settings_table.h"

#include <QSysInfo>

namespace postern {

QString DiagnosticSummary(const SettingsStore& settings, const QString& platformName, const QString& logPath,
                          const QStringList& logLines) {
    QStringList out;
    out << QStringLiteral("postern " POSTERN_VERSION)
        << QStringLiteral("system: %1, kernel %2, %3")
               .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture())
        << QStringLiteral("Qt %1, platform %2").arg(QString::fromLatin1(qVersion()), platformName)
        << QStringLiteral("settings:");
    for (const SettingRow& row : settingRows()) {
        QString value = settings.text(row.setting);
        // The service word is never printed, only whether it still equals the default placeholder.
        if (row.setting == Setting::ServiceWord) // a secret shared with the service
            value = value == defaultServiceWord() ? QStringLiteral("(the placeholder)") : QStringLiteral("(set)");
        out << QStringLiteral("  \"%1\"=\"%2\"").arg(row.name.toString(), value);
    }
    // An empty log path is shown as "(none)". The log lines follow, each indented by two spaces.
    out << QStringLiteral("log: %1").arg(logPath.isEmpty() ? QStringLiteral("(none)") : logPath);
    for (const QString& line : logLines)
        out << QStringLiteral("  ") + line;
    return out.join(u'\n') + u'\n';
}

} // namespace postern

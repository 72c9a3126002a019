/*
 * Reads the command line before any GUI application exists. It returns nothing when the program
 * should go on, filling RunOptions when it is given one. Otherwise it prints help, the version or
 * an error and returns the exit code. Qt's own options are declared to the parser but hidden from
 * help, so they pass without being called unknown. --user is refused unless --check is given too.
 */
#include "shell/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace postern {

namespace {

// The options that QGuiApplication, QApplication and the xcb platform take from the command line themselves:
// the parser must know them so that it does not call them unknown. The value names say which take a value.
struct QtOption {
    // The single-dash word, as it is written on the command line.
    const char* name;
    // Null for a switch; otherwise the option takes the next argument as its value.
    const char* valueName;
};
constexpr QtOption QtOptions[] = {
    {"platform", "name"},
    {"platformpluginpath", "path"},
    {"platformtheme", "name"},
    {"plugin", "name"},
    {"qwindowgeometry", "geometry"},
    {"qwindowicon", "icon"},
    {"qwindowtitle", "title"},
    {"geometry", "geometry"},
    {"icon", "icon"},
    {"title", "title"},
    {"session", "id"},
    {"display", "display"},
    {"name", "name"},
    {"visual", "id"},
    {"style", "style"},
    {"stylesheet", "file"},
    {"qmljsdebugger", "options"},
    {"reverse", nullptr},
    {"widgetcount", nullptr},
    {"testability", nullptr},
    {"nograb", nullptr},
    {"dograb", nullptr},
    {"sync", nullptr},
};

void write(std::FILE* stream, const QString& text) {
    // Converted to the local 8-bit encoding; flushed so the text is out before the process returns
    // its code.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

std::optional<int> HandleCommandLine(int argc, char* argv[], RunOptions* options) {
    // argv[0] is included, since the parser takes the first argument as the program name.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Marks the one case where parsing succeeds but the options do not go together, so the error
    // text is our own rather than parser.errorText().
    bool userWithoutCheck = false;
    // Qt's own options are single-dash words ("-platform offscreen"); read them so, as QApplication does.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("KorvaMAIL POP3Retriever: serves your protected mail to your mail program\n"
                       "through a POP3 server on this computer. It runs in the notification area;\n"
                       "its options window and account wizard do the rest."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version and end."));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log the protocol traffic too (passwords masked) in the log file, "
                                                    "$XDG_STATE_HOME/KorvaMAIL/postern.log."));
    const QCommandLineOption noTray(QStringLiteral("no-tray"),
                                    QStringLiteral("Run the local POP3 server without any window: what the popups "
                                                   "and the progress window would show goes to the log."));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Test the connection to the service's POP3 host and web site, "
                                                  "print one line per step, and end (0: all passed)."));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("With --check: log in as <name> too (the password is asked for)."),
                                  QStringLiteral("name"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(verbose);
    parser.addOption(noTray);
    parser.addOption(check);
    parser.addOption(user);
    // With a value name, "-platform offscreen" takes "offscreen" as its value instead of as a
    // stray argument.
    for (const QtOption& qt : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        if (qt.valueName)
            option.setValueName(QString::fromLatin1(qt.valueName));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // parse() only reports the outcome, where process() would print and exit by itself; this way
    // the exit code stays the return value.
    bool parsed = parser.parse(arguments);
    // --user alone is turned into a parse failure.
    if (parsed && parser.isSet(user) && !parser.isSet(check)) {
        parsed = false;
        userWithoutCheck = true;
    }
    // Help or version means printing and ending; when both are given, help wins below.
    if (parsed && !parser.isSet(help) && !parser.isSet(version)) {
        // options may be null; the return value still says that the program goes on.
        if (options) {
            options->verbose = parser.isSet(verbose);
            options->noTray = parser.isSet(noTray);
            options->check = parser.isSet(check);
            // Empty when --user was not given.
            options->checkUser = parser.value(user);
        }
        return std::nullopt;
    }

    // The program ends here: a core application (no display) gives the help text the program's name.
    QCoreApplication core(argc, argv);
    // Falls back to "postern" if the argument list is empty.
    const QString program = QCoreApplication::arguments().value(0, QStringLiteral("postern"));
    if (!parsed) {
        const QString error = userWithoutCheck ? QStringLiteral("--user is an option of --check") : parser.errorText();
        write(stderr, program + QStringLiteral(": ") + error + u'\n' + QStringLiteral("Try '") + program +
                          QStringLiteral(" --help' for more information.\n"));
        // Any error ends with exit code 1; help and version end with 0.
        return 1;
    }
    if (parser.isSet(help)) {
        write(stdout,
              parser.helpText() + QStringLiteral("\nQt's own options, such as -platform <name>, -style <style> and\n"
                                                 "-display <display>, are accepted too.\n"));
        return 0;
    }
    // Reached only when parsing succeeded, help was not asked for and the version was.
    write(stdout, QStringLiteral("postern " POSTERN_VERSION "\n"));
    return 0;
}

} // namespace postern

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
    const char* name;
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
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

std::optional<int> HandleCommandLine(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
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
    parser.addOption(help);
    parser.addOption(version);
    for (const QtOption& qt : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        if (qt.valueName)
            option.setValueName(QString::fromLatin1(qt.valueName));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const bool parsed = parser.parse(arguments);
    if (parsed && !parser.isSet(help) && !parser.isSet(version))
        return std::nullopt;

    // The program ends here: a core application (no display) gives the help text the program's name.
    QCoreApplication core(argc, argv);
    const QString program = QCoreApplication::arguments().value(0, QStringLiteral("postern"));
    if (!parsed) {
        write(stderr, program + QStringLiteral(": ") + parser.errorText() + u'\n' + QStringLiteral("Try '") + program +
                          QStringLiteral(" --help' for more information.\n"));
        return 1;
    }
    if (parser.isSet(help)) {
        write(stdout,
              parser.helpText() + QStringLiteral("\nQt's own options, such as -platform <name>, -style <style> and\n"
                                                 "-display <display>, are accepted too.\n"));
        return 0;
    }
    write(stdout, QStringLiteral("postern " POSTERN_VERSION "\n"));
    return 0;
}

} // namespace postern

// postern-relay: the program's local POP3 service without any window, for benchmarks. It relays to the given
// upstream POP3 host and prints the port it listens on as "port N", then "purged N T" each time a delete pass
// has ended: N messages deleted, T the CLOCK_MONOTONIC time of its end in seconds. With --cache-folder it keeps
// the messages it fetched in its message store there, and a later check takes them from disk.
#include "fakes/fake_services.h"
#include "pop3_local/pop3_service.h"
#include "pop3_upstream/upstream_client.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Headless local POP3 service for benchmarks."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("upstream-host"), QStringLiteral("Upstream POP3 host."),
                                  QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption upstreamPort(QStringLiteral("upstream-port"), QStringLiteral("Upstream POP3 port."),
                                          QStringLiteral("port"));
    const QCommandLineOption listenPort(QStringLiteral("listen-port"),
                                        QStringLiteral("Local port on loopback; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption pacing(QStringLiteral("pacing-ms"), QStringLiteral("Pause before each command."),
                                    QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption timeout(QStringLiteral("reply-timeout-ms"),
                                     QStringLiteral("Upstream silence that ends a wait."), QStringLiteral("ms"),
                                     QStringLiteral("10000"));
    const QCommandLineOption security(QStringLiteral("pop-security"),
                                      QStringLiteral("The link to the upstream host: auto, starttls, tls or none."),
                                      QStringLiteral("word"), QStringLiteral("none"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"),
                                    QStringLiteral("PEM certificates to trust besides the system's."),
                                    QStringLiteral("path"));
    const QCommandLineOption cacheFolder(QStringLiteral("cache-folder"),
                                         QStringLiteral("Folder of the message store (kept messages); none: no store."),
                                         QStringLiteral("dir"));
    parser.addOptions({host, upstreamPort, listenPort, pacing, timeout, security, caFile, cacheFolder});
    parser.process(app);

    bool portOk = false;
    const uint upstream = parser.value(upstreamPort).toUInt(&portOk);
    if (!portOk || upstream == 0 || upstream > 65535) {
        std::fprintf(stderr, "postern-relay: --upstream-port is required\n");
        return 2;
    }
    postern::Pop3ServiceConfig config;
    config.upstreamHost = parser.value(host);
    config.upstreamPort = quint16(upstream);
    config.commandPacingMs = parser.value(pacing).toInt();
    config.replyTimeoutMs = parser.value(timeout).toInt();
    const QString word = parser.value(security);
    if (word == u"auto")
        config.upstreamSecurity = postern::PopSecurity::Auto;
    else if (word == u"starttls")
        config.upstreamSecurity = postern::PopSecurity::StartTls;
    else if (word == u"tls")
        config.upstreamSecurity = postern::PopSecurity::Tls;
    else if (word == u"none")
        config.upstreamSecurity = postern::PopSecurity::None;
    else {
        std::fprintf(stderr, "postern-relay: --pop-security is auto, starttls, tls or none\n");
        return 2;
    }
    config.caFile = parser.value(caFile);
    config.cacheFolder = parser.value(cacheFolder);
    config.keepMessages = !config.cacheFolder.isEmpty();

    // The relay serves loopback only; there is nothing to ask about the internet.
    postern::test::FakeOnlineCheck online;
    postern::Pop3Service service(config, nullptr, nullptr, &online, postern::UpstreamClient::factory());
    if (!service.listen(quint16(parser.value(listenPort).toUInt()))) {
        std::fprintf(stderr, "postern-relay: cannot listen on port %s\n", qPrintable(parser.value(listenPort)));
        return 1;
    }
    std::printf("port %u\n", unsigned(service.serverPort()));
    std::fflush(stdout);
    QObject::connect(&service, &postern::Pop3Service::purgeFinished, [](bool, int deleted) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("purged %d %.6f\n", deleted, double(now.tv_sec) + double(now.tv_nsec) / 1e9);
        std::fflush(stdout);
    });
    return app.exec();
}

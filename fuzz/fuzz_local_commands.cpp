// The mail program's side: bytes as they arrive on a local session, taken line by line and answered
// by the dialect over a small mailbox. Every answer must be a well-formed POP3 answer.
#include "pop3_local/pop3_command.h"
#include "pop3_local/pop3_dialect.h"
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/upstream_reply.h"

#include <QLoggingCategory>

#include <cstdlib>

using namespace postern;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void fill(Mailbox& box) {
    const QByteArray messages[] = {
        "Subject: one\r\n\r\n..\r\n...two\r\nend\r\n",
        "Subject: two\r\n\r\n",
        "",
        "Subject: bare\n\nlf\n",
    };
    int n = 0;
    for (const QByteArray& lines : messages) {
        MultilineScan scan;
        const QByteArray body = lines + ".\r\n";
        scanMultiline(body, scan);
        MailboxEntry e;
        e.lines = lines;
        e.stuffedLines = scan.stuffedLines;
        e.size = lines.size() - scan.stuffedLines;
        e.upstreamNumber = ++n;
        box.append(e);
    }
}

// One answer: a status line, and for a listing or a message its lines up to the one "." end line.
void checkAnswer(const QByteArray& answer, bool multiLine) {
    check(answer.startsWith("+OK") || answer.startsWith("-ERR"));
    check(answer.endsWith("\r\n"));
    const qsizetype firstLineEnd = answer.indexOf("\r\n");
    if (!multiLine || !answer.startsWith("+OK")) {
        check(firstLineEnd == answer.size() - 2);
        return;
    }
    check(answer.endsWith(".\r\n"));
    // The stored lines are dot-stuffed, so no line before the end line is a lone ".".
    const qsizetype end = answer.indexOf("\n.\r\n");
    check(end == answer.size() - 4 || (end < 0 && answer.size() - 3 == firstLineEnd + 2));
}

} // namespace

// The program's own log lines cost a write each and say nothing to the fuzzer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("postern.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const qsizetype chunk = 1 + data[0] % 97;
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));

    Mailbox box;
    fill(box);
    Pop3Dialect dialect;

    QByteArray buffer;
    qsizetype searchFrom = 0;
    bool discarding = false;
    for (qsizetype fed = 0; fed < input.size();) {
        const qsizetype piece = qMin(chunk, input.size() - fed);
        buffer.append(input.sliced(fed, piece));
        fed += piece;
        for (;;) {
            if (discarding) {
                const qsizetype lf = buffer.indexOf('\n');
                if (lf < 0) {
                    buffer.clear();
                    break;
                }
                buffer.remove(0, lf + 1);
                discarding = false;
            }
            const CommandLineScan scan = scanCommandLine(buffer, searchFrom);
            check(buffer.size() <= MaxCommandLine + 2 + chunk);
            if (scan.kind == CommandLineScan::Kind::NeedMore) {
                searchFrom = scan.nextSearch;
                break;
            }
            searchFrom = 0;
            Pop3Dialect::Reply reply;
            QByteArray line;
            if (scan.kind == CommandLineScan::Kind::TooLong) {
                check(scan.consumed > MaxCommandLine);
                discarding = !scan.complete;
                reply = dialect.lineTooLong();
            } else {
                check(scan.lineLength <= MaxCommandLine);
                line = buffer.first(scan.lineLength);
                check(!line.contains('\n'));
                reply = dialect.handleLine(line);
            }
            buffer.remove(0, scan.consumed);
            if (reply.action == Pop3Dialect::Action::StartPass) {
                check(reply.chunks.isEmpty());
                check(isSafeCredential(dialect.user()) && isSafeCredential(dialect.password()));
                reply = dialect.passFinished(PassOutcome(line.size() % 4), &box);
                check(reply.chunks.size() == 1);
                checkAnswer(reply.chunks.join().mid(reply.chunks.first().startsWith("+OK SERVER") ? 10 : 0), false);
                continue;
            }
            check(!reply.chunks.isEmpty()); // every command gets an answer
            for (const SessionEvent& event : reply.events) {
                // Only a logged-in session reports, and only about messages the mailbox holds.
                check(dialect.loggedIn());
                if (event.type == SessionEvent::Type::Retrieving || event.type == SessionEvent::Type::Top)
                    check(box.isMessage(event.number));
            }
            const Pop3Command command = parseCommand(line);
            const bool multiLine = command.arg1.isEmpty() ? (command.verb == "LIST" || command.verb == "UIDL")
                                                          : (command.verb == "RETR" || command.verb == "TOP");
            checkAnswer(reply.chunks.join(), multiLine && scan.kind == CommandLineScan::Kind::Line);
            if (reply.action == Pop3Dialect::Action::Quit)
                return 0;
        }
    }
    return 0;
}

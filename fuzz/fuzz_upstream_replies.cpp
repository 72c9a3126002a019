// The upstream host's side: whatever it sends, fed to a pass in the pieces a socket may deliver. The
// pass must end exactly once, store only complete messages, and never hold more than the mailbox takes.
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/upstream_pass.h"
#include "pop3_upstream/upstream_reply.h"

#include <cstdlib>

using namespace postern;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

class NullTransport final : public UpstreamTransport {
public:
    void openConnection(const QString&, quint16, bool) override { open = true; }
    void startTls() override {}
    void sendLine(const QByteArray& line) override {
        check(!line.contains('\n') && !line.contains('\r'));
        check(open);
        ++sent;
    }
    void closeConnection() override { open = false; }
    void armReplyTimer() override {}
    void stopReplyTimer() override {}
    bool open = false;
    int sent = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const bool purge = data[0] & 1;
    const bool byLine = data[0] & 2; // one line per read, as a host that answers each command promptly
    const qsizetype chunk = 1 + data[1];
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    NullTransport transport;
    UpstreamPass pass(transport);
    Mailbox box;
    int finished = 0;
    PassResult last;
    pass.setFinishedHandler([&](const PassResult& result) {
        ++finished;
        last = result;
    });
    int failedEvents = 0;
    pass.setEventHandler([&](const PassEvent& event) {
        check(finished == 0); // nothing is reported after the end
        check(event.kind == (purge ? PassKind::Purge : PassKind::Retrieve));
        if (event.type == PassEvent::Type::Downloading || event.type == PassEvent::Type::Deleting)
            check(event.number >= 1 && event.number <= event.total && event.total <= Mailbox::MaxMessages);
        if (event.type == PassEvent::Type::Failed)
            ++failedEvents;
    });
    const UpstreamAccount account{QStringLiteral("host"), 110, "user", "pass word"};
    if (purge)
        pass.PurgeMailbox(account, {{1, -1}, {2, 5}, {3, 12}, {40000, -1}});
    else
        pass.DownloadMailbox(account, &box);
    pass.connected();

    for (qsizetype fed = 0; fed < input.size() && pass.isRunning();) {
        qsizetype piece = qMin(chunk, input.size() - fed);
        if (byLine) {
            const qsizetype lf = input.sliced(fed, piece).indexOf('\n');
            if (lf >= 0)
                piece = lf + 1;
        }
        pass.receiveBuffer().append(input.sliced(fed, piece));
        fed += piece;
        pass.dataArrived();
    }
    if (pass.isRunning())
        pass.connectionLost();

    check(finished == 1);
    check(failedEvents == (last.outcome == PassOutcome::LoggedIn ? 0 : 1));
    check(!pass.isRunning());
    check(!transport.open || last.outcome == PassOutcome::LoggedIn);
    check(box.count() <= Mailbox::MaxMessages);
    check(pass.receiveBuffer().isEmpty());
    if (!purge) {
        check(last.messages == box.count());
        check(last.outcome == PassOutcome::LoggedIn || box.count() == 0);
        int previous = 0;
        for (int n = 1; n <= box.count(); ++n) {
            const MailboxEntry& e = box.entry(n);
            check(e.upstreamNumber > previous);
            previous = e.upstreamNumber;
            check(e.size == e.lines.size() - e.stuffedLines);
            check(e.lines.isEmpty() || e.lines.endsWith('\n'));
            // Stored lines never hold the end line: a RETR answer built from them ends where it should.
            MultilineScan scan;
            const QByteArray answer = e.lines + ".\r\n";
            check(scanMultiline(answer, scan) && scan.terminatorStart == e.lines.size());
            check(unstuff(e.lines).size() == e.size);
        }
    } else {
        check(last.deleted <= 3);
    }
    return 0;
}

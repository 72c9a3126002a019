// The upstream host's side: whatever it sends, fed to a pass in the pieces a socket may deliver. The
// pass must end exactly once, store only complete messages, never hold more than the mailbox takes, and
// never send the login in the clear where STLS was required.
#include "pop3/memory_transport.h"
#include "pop3/pop3_host.h"
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/upstream_pass.h"
#include "pop3_upstream/upstream_reply.h"

#include <QLoggingCategory>

#include <array>
#include <cstdlib>

using namespace postern;
using postern::test::MemoryTransport;
using postern::test::Pop3Host;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The pass on the tests' in-memory transport, the host's side played by the fuzzer's bytes: the host model is
// never asked. The transport aborts on a command on a closed line or during the handshake.
struct Rig {
    Pop3Host host;
    UpstreamPass pass{link};
    MemoryTransport link{pass, host};
    Rig() { link.abortOnFault = true; }
};

} // namespace

// The program's own log lines cost a write each and say nothing to the fuzzer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QLoggingCategory::setFilterRules(QStringLiteral("postern.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const bool purge = data[0] & 1;
    const bool byLine = data[0] & 2; // one line per read, as a host that answers each command promptly
    const auto security =
        std::array{PopSecurity::None, PopSecurity::Auto, PopSecurity::StartTls, PopSecurity::Tls}[(data[0] >> 2) & 3];
    const bool bounded = data[0] & 16; // a time and a size bound; the clock moves with every read
    const bool handshakeFails = data[0] & 32;
    const bool deadline = bounded && (data[0] & 64); // the time bound, armed with it, strikes half-way through
    const bool silentEnd = data[0] & 128;            // at the end the host falls silent instead of closing
    const qsizetype chunk = 1 + data[1];
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    const bool mustEncrypt = security == PopSecurity::StartTls || security == PopSecurity::Tls;
    Rig rig;
    UpstreamPass& pass = rig.pass;
    MemoryTransport& link = rig.link;
    // The pass's clock moves 100 ms with every read, its timers only when the harness moves the link's clock: as
    // on a busy event loop, data may be read past the time bound before the deadline is delivered.
    qint64 now = 0;
    pass.setTimeSource([&now] { return now; });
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
        if (event.type == PassEvent::Type::LeftUpstream || event.type == PassEvent::Type::HeldBack)
            check(bounded && event.total > 0);
        if (event.type == PassEvent::Type::Downloading || event.type == PassEvent::Type::Deleting)
            check(event.number >= 1 && event.number <= event.total && event.total <= Mailbox::MaxMessages);
        if (event.type == PassEvent::Type::Failed)
            ++failedEvents;
    });
    UpstreamAccount account;
    account.host = QStringLiteral("host");
    account.user = "user";
    account.password = "pass word";
    account.security = security;
    if (bounded) {
        account.passBudgetSeconds = 1;
        account.maxMailboxBytes = 4096;
    }
    const QList<PurgeItem> items = {{1, -1, "a"}, {2, 5, {}}, {3, 12, "c"}, {40000, -1, {}}};
    if (purge)
        pass.PurgeMailbox(account, items);
    else
        pass.DownloadMailbox(account, &box);

    bool deadlineStruck = false;
    for (qsizetype fed = 0; fed < input.size() && pass.isRunning();) {
        if (deadline && !deadlineStruck && fed >= input.size() / 2) {
            deadlineStruck = true;
            if (link.deadlineDue() >= 0)
                link.advance(link.deadlineDue() - link.now());
            if (!pass.isRunning())
                break;
        }
        qsizetype piece = qMin(chunk, input.size() - fed);
        if (byLine) {
            const qsizetype lf = input.sliced(fed, piece).indexOf('\n');
            if (lf >= 0)
                piece = lf + 1;
        }
        link.feed(input.sliced(fed, piece).toByteArray()); // the first piece comes with the connection
        fed += piece;
        now += 100;
        if (link.handshakePending() && pass.isRunning())
            link.finishHandshake(!handshakeFails);
    }
    // The host says no more: silent, the reply timer strikes; else it closes the line.
    if (silentEnd && pass.isRunning() && link.replyDue() >= 0)
        link.advance(link.replyDue() - link.now());
    if (pass.isRunning())
        link.drop();

    // What went out: single lines, and the login in the clear only where nothing asked for TLS.
    const bool tlsFromStart = !link.calls.isEmpty() && link.calls.first().endsWith(QLatin1String(" tls"));
    bool secured = tlsFromStart;
    for (const QByteArray& line : std::as_const(link.received)) {
        check(!line.contains('\n') && !line.contains('\r'));
        secured = secured || line == "<tls>";
        if (line.startsWith("user ") || line.startsWith("pass "))
            check(secured || !mustEncrypt);
    }
    check(security != PopSecurity::Tls || tlsFromStart);
    const bool quitSent = link.received.contains("QUIT");

    check(finished == 1);
    check(failedEvents == (last.outcome == PassOutcome::LoggedIn ? 0 : 1));
    check(!pass.isRunning());
    check(!link.isOpen() || last.outcome == PassOutcome::LoggedIn);
    check(box.count() <= Mailbox::MaxMessages);
    // The bound counts the bytes that arrived, whatever the host listed.
    check(!bounded || box.MailboxTotalSize() <= account.maxMailboxBytes);
    check(pass.receiveBuffer().isEmpty());
    check(last.responseCode.isEmpty() || last.outcome == PassOutcome::Refused);
    check(last.outcome != PassOutcome::TlsFailed || security != PopSecurity::None);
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
        check(last.waiting == 0 || bounded);
    } else {
        check(last.deleted <= 3);
        // Only what was asked for is left to do; marked as perhaps committed only once QUIT went out.
        for (PurgeItem item : last.undone) {
            check(!item.mayBeCommitted || quitSent);
            item.mayBeCommitted = false;
            check(items.contains(item));
        }
    }
    return 0;
}

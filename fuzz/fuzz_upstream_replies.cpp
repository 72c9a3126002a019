// The upstream host's side: whatever it sends, fed to a pass in the pieces a socket may deliver. The
// pass must end exactly once, store only complete messages, never hold more than the mailbox takes, and
// never send the login in the clear where STLS was required.
#include "pop3_upstream/mailbox.h"
#include "pop3_upstream/upstream_pass.h"
#include "pop3_upstream/upstream_reply.h"

#include <QLoggingCategory>

#include <array>
#include <cstdlib>

using namespace postern;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

class NullTransport final : public UpstreamTransport {
public:
    void openConnection(const QString&, quint16, bool implicitTls) override {
        open = true;
        encrypted = implicitTls;
    }
    void startTls() override {
        check(open && !encrypted);
        tlsStarted = true;
    }
    void sendLine(const QByteArray& line) override {
        check(!line.contains('\n') && !line.contains('\r'));
        check(open);
        check(!tlsStarted || encrypted); // nothing goes out while the handshake runs
        if (line.startsWith("user ") || line.startsWith("pass "))
            check(encrypted || !mustEncrypt);
        ++sent;
        quitSent = quitSent || line == "QUIT";
    }
    void closeConnection() override { open = false; }
    void armReplyTimer() override {}
    void stopReplyTimer() override {}
    void armDeadline(qint64) override {}
    void stopDeadline() override {}
    bool open = false;
    bool tlsStarted = false;
    bool encrypted = false;
    bool mustEncrypt = false;
    int sent = 0;
    bool quitSent = false;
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
    const qsizetype chunk = 1 + data[1];
    const QByteArrayView input(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    NullTransport transport;
    transport.mustEncrypt = security == PopSecurity::StartTls || security == PopSecurity::Tls;
    UpstreamPass pass(transport);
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
        if (event.type == PassEvent::Type::LeftUpstream)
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
    pass.connected();

    bool deadlineStruck = false;
    for (qsizetype fed = 0; fed < input.size() && pass.isRunning();) {
        if (deadline && !deadlineStruck && fed >= input.size() / 2) {
            deadlineStruck = true;
            pass.deadlineReached();
            if (!pass.isRunning())
                break;
        }
        qsizetype piece = qMin(chunk, input.size() - fed);
        if (byLine) {
            const qsizetype lf = input.sliced(fed, piece).indexOf('\n');
            if (lf >= 0)
                piece = lf + 1;
        }
        pass.receiveBuffer().append(input.sliced(fed, piece));
        fed += piece;
        now += 100;
        pass.dataArrived();
        if (transport.tlsStarted && !transport.encrypted && pass.isRunning()) {
            if (handshakeFails) {
                pass.tlsFailed(TlsFailure::Untrusted);
            } else {
                transport.encrypted = true;
                pass.encrypted();
            }
        }
    }
    if (pass.isRunning())
        pass.connectionLost();

    check(finished == 1);
    check(failedEvents == (last.outcome == PassOutcome::LoggedIn ? 0 : 1));
    check(!pass.isRunning());
    check(!transport.open || last.outcome == PassOutcome::LoggedIn);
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
            check(!item.mayBeCommitted || transport.quitSent);
            item.mayBeCommitted = false;
            check(items.contains(item));
        }
    }
    return 0;
}

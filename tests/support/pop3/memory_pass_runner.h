#pragma once

#include "pop3/memory_transport.h"
#include "pop3/pop3_host.h"
#include "pop3_upstream/pass_runner.h"
#include "pop3_upstream/upstream_pass.h"

#include <QList>

namespace postern::test {

// The service's passes run by the real UpstreamPass against a Pop3Host in memory: each round trip is one turn of
// the event loop, and the reply timer and the deadline run on a fake clock. When the host has nothing more to say
// while the pass waits, the clock jumps to the pass's next timer, so a silent host costs no waiting; a trickle
// sends a byte every trickleIntervalMs of that clock.
class MemoryPassRunner final : public PassRunner {
    Q_OBJECT
public:
    explicit MemoryPassRunner(Pop3Host& host, QObject* parent = nullptr);

    // A factory for Pop3Service whose runner talks to `host`; `made` (may be null) is told the runner.
    static PassRunnerFactory factory(Pop3Host& host, MemoryPassRunner** made = nullptr);

    void setEventHandler(std::function<void(const PassEvent&)> handler) override {
        m_pass.setEventHandler(std::move(handler));
    }
    void setReplyTimeout(int ms) override { m_link.setReplyTimeout(ms); }
    void DownloadMailbox(const UpstreamAccount& account, Mailbox* box, MessageStore* store = nullptr) override;
    void PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items) override;
    bool isBusy() const override { return m_pass.isRunning() || reporting(); }
    bool hasFailed() const override { return m_pass.hasFailed(); }

    MemoryTransport& link() { return m_link; }
    // False: the clock stands while the host is silent, until the test moves it (link().advance()).
    bool autoAdvance = true;
    int trickleIntervalMs = 200;
    QList<UpstreamAccount> accounts; // of each pass, as it was started

private:
    void schedule();
    void step();

    UpstreamPass m_pass;
    MemoryTransport m_link;
    bool m_queued = false;
};

} // namespace postern::test

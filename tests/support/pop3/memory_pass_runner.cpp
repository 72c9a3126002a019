#include "pop3/memory_pass_runner.h"

namespace postern::test {

namespace {
// The pass and its transport refer to each other: the pass is given the transport's place before it is built.
UpstreamTransport& transportAt(MemoryTransport* link) {
    return *link;
}
} // namespace

MemoryPassRunner::MemoryPassRunner(Pop3Host& host, QObject* parent)
    : PassRunner(parent), m_pass(transportAt(&m_link)), m_link(m_pass, host) {
    m_pass.setTimeSource([this] { return m_link.now(); });
    m_link.wake = [this] { schedule(); };
    m_pass.setFinishedHandler([this](const PassResult& result) {
        // As the real client: the report comes from the event loop, never from inside the pass.
        reportLater(result);
    });
}

PassRunnerFactory MemoryPassRunner::factory(Pop3Host& host, MemoryPassRunner** made) {
    return [&host, made](QObject* parent) -> PassRunner* {
        auto* runner = new MemoryPassRunner(host, parent);
        if (made)
            *made = runner;
        return runner;
    };
}

void MemoryPassRunner::DownloadMailbox(const UpstreamAccount& account, Mailbox* box, MessageStore* store) {
    if (isBusy())
        return;
    accounts.append(account);
    m_pass.DownloadMailbox(account, box, store);
}

void MemoryPassRunner::PurgeMailbox(const UpstreamAccount& account, QList<PurgeItem> items) {
    if (isBusy())
        return;
    accounts.append(account);
    m_pass.PurgeMailbox(account, std::move(items));
}

void MemoryPassRunner::schedule() {
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(this, &MemoryPassRunner::step, Qt::QueuedConnection);
}

// One round trip per turn of the event loop; once the host is quiet, time passes.
void MemoryPassRunner::step() {
    m_queued = false;
    if (!m_pass.isRunning())
        return;
    if (m_link.deliver()) {
        schedule();
        return;
    }
    if (!autoAdvance)
        return;
    if (m_link.trickling()) {
        m_link.advance(trickleIntervalMs);
        m_link.trickle(1);
        schedule();
        return;
    }
    const qint64 next = m_link.nextTimer();
    if (next < 0)
        return;
    m_link.advance(next - m_link.now());
    schedule();
}

} // namespace postern::test

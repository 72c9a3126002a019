#include "pop3_local/pop3_session.h"

#include "pop3_local/command_pacer.h"
#include "pop3_local/pass_presenter.h"
#include "pop3_local/pop3_logging.h"

namespace postern {

Q_LOGGING_CATEGORY(lcPop3, "postern.pop3", QtInfoMsg)

Pop3Session::Pop3Session(QTcpSocket* socket, SessionHost& service, PassPresenter& presenter)
    : QObject(nullptr), m_socket(socket), m_service(service), m_presenter(presenter) {
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setReadBufferSize(MaxBufferedInput);
    connect(m_socket, &QTcpSocket::readyRead, this, &Pop3Session::processNext);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &Pop3Session::processNext);
    connect(m_socket, &QTcpSocket::disconnected, this, &Pop3Session::onGone);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        // A session whose peer has gone ends at once, so that its mailbox is free for the next one.
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onGone();
    });
}

Pop3Session::~Pop3Session() {
    m_socket->disconnect(this);
    m_socket->abort();
}

void Pop3Session::greet() {
    send({QByteArrayLiteral("+OK SERVER\r\n")});
    processNext(); // a command may already be waiting
}

void Pop3Session::pullInput() {
    while (m_in.size() < MaxBufferedInput) {
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0)
            return;
        const qint64 room = MaxBufferedInput - m_in.size();
        const qsizetype old = m_in.size();
        const qint64 want = qMin(available, room);
        m_in.resize(old + qsizetype(want));
        const qint64 got = m_socket->read(m_in.data() + old, want);
        m_in.resize(old + qsizetype(qMax<qint64>(got, 0)));
        if (got <= 0)
            return;
    }
}

void Pop3Session::processNext() {
    while (!m_ended && !m_waitingPacer && m_dialect.state() != Pop3Dialect::State::AwaitingPass &&
           m_dialect.state() != Pop3Dialect::State::Ended) {
        pullInput();
        if (!m_peerGone && m_socket->bytesToWrite() > WriteHighWater)
            return; // bytesWritten brings us back
        if (m_discarding) {
            const qsizetype lf = m_in.indexOf('\n');
            if (lf < 0) {
                m_in.clear();
                if (m_socket->bytesAvailable() > 0)
                    continue;
                return;
            }
            m_in.remove(0, lf + 1);
            m_discarding = false;
        }
        m_pending = scanCommandLine(m_in, m_scanFrom);
        if (m_pending.kind == CommandLineScan::Kind::NeedMore) {
            m_scanFrom = m_pending.nextSearch;
            if (m_in.size() < MaxBufferedInput && m_socket->bytesAvailable() > 0)
                continue;
            return;
        }
        if (m_peerGone) {
            handlePending();
            continue;
        }
        QPointer<Pop3Session> self(this);
        const bool now = m_service.pacer().acquire(this, [self] {
            if (!self)
                return;
            self->m_waitingPacer = false;
            self->handlePending();
            if (self)
                self->processNext();
        });
        if (!now) {
            m_waitingPacer = true;
            return;
        }
        handlePending();
    }
}

void Pop3Session::handlePending() {
    if (m_ended)
        return;
    const CommandLineScan scan = m_pending;
    m_pending = CommandLineScan();
    Pop3Dialect::Reply reply;
    const bool commandLine = scan.kind == CommandLineScan::Kind::Line;
    if (commandLine) {
        const QByteArray line = m_in.first(scan.lineLength);
        const QByteArray logged = m_logMask.command(line); // outside the macro: the mask follows every line
        qCDebug(lcPop3) << "C:" << logged.left(200);
        m_in.remove(0, scan.consumed);
        m_scanFrom = 0;
        reply = m_dialect.handleLine(line);
    } else if (scan.kind == CommandLineScan::Kind::TooLong) {
        m_in.remove(0, scan.consumed);
        m_scanFrom = 0;
        m_discarding = !scan.complete;
        reply = m_dialect.lineTooLong();
    } else {
        return;
    }
    deliver(reply, commandLine);
    switch (reply.action) {
    case Pop3Dialect::Action::None:
        break;
    case Pop3Dialect::Action::StartPass:
        m_service.requestRetrieval(this);
        break;
    case Pop3Dialect::Action::Quit:
        // The answer goes out first: what the service then does (keeping messages, starting the delete pass) may
        // take a moment. The socket closes once all of it has been sent.
        m_socket->flush();
        m_service.sessionQuit(this);
        m_socket->disconnectFromHost();
        break;
    }
}

bool Pop3Session::passFinished(PassOutcome outcome, Mailbox* box, const QByteArray& responseCode) {
    deliver(m_dialect.passFinished(outcome, box, responseCode));
    // Commands that came while the pass ran are answered now, in order.
    QMetaObject::invokeMethod(this, &Pop3Session::processNext, Qt::QueuedConnection);
    return m_dialect.mailbox() != nullptr;
}

void Pop3Session::mailboxBusy() {
    deliver(m_dialect.mailboxBusy());
    QMetaObject::invokeMethod(this, &Pop3Session::processNext, Qt::QueuedConnection);
}

void Pop3Session::deliver(const Pop3Dialect::Reply& reply, bool answersCommandLine) {
    for (const SessionEvent& event : reply.events)
        m_presenter.show(event);
    send(reply.chunks, answersCommandLine);
}

// answersCommandLine: the answer to the line just read, which the log may have to mask as well.
void Pop3Session::send(const QByteArrayList& chunks, bool answersCommandLine) {
    if (chunks.isEmpty() || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    qsizetype total = 0;
    for (const QByteArray& chunk : chunks)
        total += chunk.size();
    if (chunks.size() == 1 || total <= JoinLimit) {
        // One answer, one write: several small writes stall on Nagle against delayed ACKs.
        m_socket->write(chunks.size() == 1 ? chunks.first() : chunks.join());
    } else {
        // A large message is handed over as it is stored (the socket shares it rather than copying).
        for (const QByteArray& chunk : chunks)
            m_socket->write(chunk);
    }
    const QByteArray head = chunks.first().left(120).trimmed();
    qCDebug(lcPop3) << "S:" << (answersCommandLine ? m_logMask.answer(head) : head) << total << "octets";
}

void Pop3Session::onGone() {
    if (m_ended || m_peerGone)
        return;
    m_peerGone = true;
    m_service.pacer().cancel(this);
    // What a logged-in mail program sent before it closed still counts: its DELE and QUIT may be waiting
    // for their pause, or not even read yet. Nobody waits for the answers any more, so they are handled
    // now, without pauses, and the mailbox is free at once.
    if (m_dialect.loggedIn()) {
        if (m_waitingPacer) {
            m_waitingPacer = false;
            handlePending();
        }
        processNext();
    }
    m_ended = true;
    m_service.sessionGone(this);
}

} // namespace postern

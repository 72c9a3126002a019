#pragma once

#include <QtGlobal>

namespace postern {

// Which message the retrieval pass asks for next, and when it stops: newest first (the highest number down), a
// window of "retr" commands ahead of their answers where the host pipelines, and the pass's bounds. Pure: it is
// told the sizes, what the store holds and whether the time is up; it sends nothing itself.
//
// The byte bound counts the bytes received and held (and those of messages taken from the store, which the mailbox
// serves as well), whatever sizes the host lists: the listed sizes only plan the commands. A message listed larger
// than the whole bound is not asked for. Otherwise at least one message comes, whatever the bounds.
class RetrievalPlan {
public:
    // "retr" commands ahead of the answer being read: at most RetrWindow, and no further once the listed sizes of
    // those on their way reach RetrWindowBytes (large messages need no window to fill the line).
    static constexpr int RetrWindow = 256;
    static constexpr qint64 RetrWindowBytes = 1024 * 1024;

    RetrievalPlan() = default;
    RetrievalPlan(int count, bool pipelining, qint64 maxBytes)
        : m_next(count), m_window(pipelining ? RetrWindow : 1), m_maxBytes(maxBytes) {}

    // The message to decide on next; 0 once no more will be asked for.
    int nextNumber() const { return m_next >= 1 ? m_next : 0; }
    // Whether another "retr" may go out now.
    bool hasRoom() const { return m_out < m_window && (m_out == 0 || m_outBytes < RetrWindowBytes); }

    enum class Decision {
        Fetch,     // send "retr n"
        FromStore, // the store's copy serves it
        TooLarge,  // it alone passes the bound: it stays upstream
        Stop,      // a bound is reached: nothing more is asked for
    };
    // The decision on nextNumber() (call only while it is not 0): listedSize as the host lists it (-1 unknown),
    // storedSize the size of the store's copy (-1: the store does not hold it).
    Decision decide(qint64 listedSize, qint64 storedSize, bool timeUp);

    // A "retr" answer ended: the message came whole with receivedBytes, or was refused.
    void messageIn(qint64 listedSize, qint64 receivedBytes);
    void refused(qint64 listedSize);
    // The message being read would take the held bytes past the bound once it has soFar bytes.
    bool passesBound(qint64 soFar) const { return m_maxBytes > 0 && m_held + soFar > m_maxBytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    // Nothing more is asked for: a bound is reached, or the line was closed before the end.
    void stopAtBound();

    int outstanding() const { return m_out; }
    bool bounded() const { return m_bounded; }
    // The byte bound (not the time) stopped it: what it left upstream will not come at the next check either while
    // the mail program leaves the newer mail on the server.
    bool heldBackByBytes() const { return m_byBytes; }
    void stopAtByteBound() {
        stopAtBound();
        m_byBytes = true;
    }
    int tooLarge() const { return m_tooLarge; } // left upstream as each alone passes the bound
    int fromStore() const { return m_fromStore; }
    void countTooLarge() { ++m_tooLarge; }

private:
    int m_next = 0;         // next message to decide on
    int m_window = 1;       // "retr" commands that may be on their way at once
    qint64 m_maxBytes = 0;  // 0: no byte bound
    int m_out = 0;          // "retr" sent and not yet fully answered
    qint64 m_outBytes = 0;  // their listed sizes
    qint64 m_held = 0;      // bytes received and held, and those of messages taken from the store
    int m_taken = 0;        // messages complete or taken from the store
    bool m_bounded = false; // stopped at the time or the byte bound
    bool m_byBytes = false; // at the byte bound
    int m_tooLarge = 0;
    int m_fromStore = 0;
};

} // namespace postern

/*
 * Carries out the plan's counting. decide() moves each message off m_next into the outstanding,
 * store or too-large counts, or stops the pass. messageIn() and refused() later take a fetched
 * message off the outstanding counts.
 */
#include "pop3_upstream/retrieval_plan.h"

namespace postern {

RetrievalPlan::Decision RetrievalPlan::decide(qint64 listedSize, qint64 storedSize, bool timeUp) {
    // A stop is allowed only once something is complete, from the store or on its way, so the
    // first message is never stopped.
    const bool anyTaken = m_taken + m_out > 0;
    if (storedSize >= 0) {
        // A stored message costs no time: only the byte bound stops it.
        if (m_maxBytes > 0 && m_held + m_outBytes + storedSize > m_maxBytes && anyTaken) {
            stopAtByteBound();
            return Decision::Stop;
        }
        m_held += storedSize;
        ++m_taken;
        ++m_fromStore;
        --m_next;
        return Decision::FromStore;
    }
    const qint64 size = qMax<qint64>(0, listedSize);
    if (m_maxBytes > 0 && size > m_maxBytes) {
        ++m_tooLarge;
        --m_next;
        return Decision::TooLarge;
    }
    // With a bound of 100, held 60, outstanding 30 and size 20, the total is 110, which is over
    // the bound.
    const bool overBytes = m_maxBytes > 0 && m_held + m_outBytes + size > m_maxBytes;
    if (anyTaken && (timeUp || overBytes)) {
        // When time and bytes are both up, stopAtBound() is used, so heldBackByBytes() stays
        // false.
        if (overBytes && !timeUp)
            stopAtByteBound();
        else
            stopAtBound();
        return Decision::Stop;
    }
    ++m_out;
    m_outBytes += size;
    --m_next;
    return Decision::Fetch;
}

void RetrievalPlan::messageIn(qint64 listedSize, qint64 receivedBytes) {
    --m_out;
    m_outBytes -= qMax<qint64>(0, listedSize);
    m_held += receivedBytes;
    ++m_taken;
}

void RetrievalPlan::refused(qint64 listedSize) {
    --m_out;
    m_outBytes -= qMax<qint64>(0, listedSize);
}

void RetrievalPlan::stopAtBound() {
    m_next = 0;
    m_bounded = true;
}

} // namespace postern

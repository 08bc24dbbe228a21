/*
 * The first call to passed() sets the start time, and each later call counts one read asked again.
 */
#include "platform/cold_read.h"

namespace tovalit {

ColdReadDeadline::ColdReadDeadline(Clock clock)
    : m_clock(clock) {}

bool ColdReadDeadline::passed() {
    const auto at = m_clock ? m_clock() : std::chrono::steady_clock::now();
    if (!m_start)
        m_start = at;
    else
        ++m_reads;
    const auto waited = at - *m_start;
    // At 800 ms with 39 reads it has not passed; at 4000 ms it has.
    return waited >= longest || (waited >= moment && m_reads >= leastReads);
}

} // namespace tovalit

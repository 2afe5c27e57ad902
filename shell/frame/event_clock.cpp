#include "shell/frame/event_clock.h"

#include <chrono>

namespace harvo {

std::int64_t EventClock::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t EventClock::PressedAt(unsigned long eventTime) {
    const std::int64_t now = Now();
    if (eventTime == 0) {
        return now;
    }
    const auto raw = static_cast<std::uint32_t>(eventTime);
    if (!m_known) {
        m_known = true;
        m_extended = raw;
        m_offset = now - m_extended;
        m_offsetSetAt = now;
    } else {
        // The server's 32-bit time unwrapped: a step back of less than half
        // its range is an earlier key, anything else a wrap.
        m_extended += static_cast<std::int32_t>(raw - m_lastRaw);
        const std::int64_t relaxed = m_offset + (now - m_offsetSetAt) / 1000;
        const std::int64_t seen = now - m_extended;
        if (seen <= relaxed) {
            m_offset = seen;
            m_offsetSetAt = now;
        }
    }
    m_lastRaw = raw;
    return m_extended + m_offset;
}

} // namespace harvo

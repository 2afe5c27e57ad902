#pragma once

#include <cstdint>

namespace harvo {

// When a key was pressed, on the program's own steady clock. A key event
// carries the display server's time of the press, which runs on a clock of
// its own and wraps after 2^32 ms; the clock learns the offset between the two
// from the keys themselves (each arrives at or after its press, so the
// smallest difference seen is the offset) and lets it grow by at most a
// millisecond a second, so that the two clocks may drift apart slowly.
class EventClock final {
public:
    // The steady clock in milliseconds.
    static std::int64_t Now();

    // The time of the press of a key that arrives now with the event time.
    // An event without a time (0, as a posted one has) was pressed now.
    std::int64_t PressedAt(unsigned long eventTime);

private:
    bool m_known = false;
    std::uint32_t m_lastRaw = 0;
    std::int64_t m_extended = 0;
    std::int64_t m_offset = 0;
    std::int64_t m_offsetSetAt = 0;
};

} // namespace harvo

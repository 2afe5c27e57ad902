#pragma once

#include <cstdint>

namespace harvo {

// The keys of one scan. A keyboard-wedge scanner types a code's characters and
// its Enter a few milliseconds apart, far faster than anyone types by hand, so
// keys that follow each other that closely belong to the same scan. Times are
// the keys' own event times in milliseconds; a key without one (0, as a posted
// event has) never continues a burst.
class KeyBurst final {
public:
    // The longest pause between two keys of one scan.
    static constexpr std::uint64_t kGapMs = 40;

    // Whether a key at the time continues the burst noted last, which has not
    // yet ended with its Enter.
    bool Continues(std::uint64_t timestamp) const {
        return m_open && timestamp != 0 && timestamp >= m_last && timestamp - m_last <= kGapMs;
    }
    bool open() const { return m_open; }
    // Whether a character key was noted since the burst began.
    bool hasText() const { return m_hasText; }

    // A key of the burst; Enter ends it.
    void Note(std::uint64_t timestamp, bool isText, bool isEnter) {
        if (!Continues(timestamp)) {
            m_hasText = false;
        }
        m_last = timestamp;
        m_hasText = m_hasText || isText;
        m_open = timestamp != 0 && !isEnter;
    }
    void End() { m_open = false; }

private:
    std::uint64_t m_last = 0;
    bool m_open = false;
    bool m_hasText = false;
};

} // namespace harvo

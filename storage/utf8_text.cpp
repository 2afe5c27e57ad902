/*
 * Checks and repairs UTF-8 by walking a text one sequence at a time. SequenceLength alone decides
 * what is well formed, so the check and both repairs agree. IsValidUtf8 and MakeValidUtf8 jump
 * over ASCII runs with SkipAscii and stop at the first malformed sequence, where MakeValidUtf8 has
 * ValidUtf8 rebuild the whole text.
 */
#include "storage/utf8_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace harvo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 when it is malformed.
std::size_t SequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms, so
    // as leads they end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0; // overlong
        } else if (lead == 0xED) {
            high = 0x9F; // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90; // overlong
        } else if (lead == 0xF4) {
            high = 0x8F; // beyond U+10FFFF
        }
    } else {
        return 0;
    }
    // Must come before the reads below: a lead 0xE2 at index 4 of 6 bytes would need 7.
    if (at + length > bytes.size()) {
        return 0;
    }
    const std::uint8_t second = byte(at + 1);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        if (next < 0x80 || next > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The first byte at or after `at` that is not ASCII, or the size. Eight
// bytes are tested at a time: answers are mostly ASCII markup.
std::size_t SkipAscii(std::string_view bytes, std::size_t at) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (at + sizeof(std::uint64_t) <= bytes.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        // The mask holds the top bit of each byte, so byte order does not matter; the loop below
        // then finds the exact position.
        if ((word & kHighBits) != 0) {
            break;
        }
        at += sizeof word;
    }
    while (at < bytes.size() && static_cast<std::uint8_t>(bytes[at]) < 0x80) {
        ++at;
    }
    return at;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while ((i = SkipAscii(bytes, i)) < bytes.size()) {
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

void MakeValidUtf8(std::string& bytes) {
    std::size_t i = 0;
    while ((i = SkipAscii(bytes, i)) < bytes.size()) {
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) {
            // The argument views this same string, which works because the result is built
            // separately before it replaces the contents.
            bytes = ValidUtf8(bytes);
            return;
        }
        i += length;
    }
}

std::string ValidUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) {
            text += kReplacement;
            // Only one byte is passed over, so a text ending in the truncated pair E2 82 gets two
            // replacements.
            ++i;
            continue;
        }
        text.append(bytes.substr(i, length));
        i += length;
    }
    return text;
}

} // namespace harvo

#include "storage/conversions.h"

#include <charconv>
#include <chrono>
#include <limits>
#include <system_error>

#include "storage/code_page.h"

namespace harvo {
namespace {

// Numbers are read from at most this many characters of a text, so a long run
// of digits reads the same way everywhere.
constexpr std::size_t kNumberTextLimit = 31;

// The error texts of the activity log hold at most this many characters.
constexpr std::size_t kNarrowTextLimit = 255;

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetterOrDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsLeadingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsContinuationByte(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length in bytes of the UTF-8 character that starts at `at`. A byte that does
// not start a well-formed sequence counts as a character of its own, so every
// text splits into characters and an ASCII byte is always one by itself.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (at + length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuationByte(static_cast<unsigned char>(text[at + i]))) {
            return 1;
        }
    }
    return length;
}

template <typename Int>
Int ReadDecimal(std::string_view text) {
    // Everything the number is read from is ASCII, so cutting at a byte count
    // reads the same characters as cutting at a character count.
    text = text.substr(0, kNumberTextLimit);
    std::size_t at = 0;
    while (at < text.size() && IsLeadingSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || !IsAsciiDigit(text[at])) {
        return 0;
    }
    // from_chars reads the minus sign itself, which keeps the most negative value
    // exact; a plus sign it does not accept, so it is skipped above.
    const char* first = text.data() + at - (negative ? 1 : 0);
    Int value = 0;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value, 10);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        return negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
    }
    return value;
}

// Removes every occurrence of the character `target` (a whole UTF-8 character)
// from `text`, comparing at character boundaries only.
std::string RemoveCharacter(std::string_view text, std::string_view target) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLength(text, at);
        const std::string_view character = text.substr(at, length);
        if (character != target) {
            out.append(character);
        }
        at += length;
    }
    return out;
}

} // namespace

std::int32_t TextToInt(std::string_view text) {
    return ReadDecimal<std::int32_t>(text);
}

std::int64_t TextToInt64(std::string_view text) {
    return ReadDecimal<std::int64_t>(text);
}

std::string FormatDecimal(double value, int decimals) {
    if (decimals < 0) {
        decimals = 0;
    }
    // The largest double has 309 integer digits; add the sign, the point and
    // the fraction digits.
    std::string out(static_cast<std::size_t>(decimals) + 320, '\0');
    const auto [end, error] = std::to_chars(out.data(), out.data() + out.size(), value,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        return {};
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::string FormatInteger(std::int64_t value) {
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return std::string(buffer, end);
}

std::optional<std::time_t> ParseCompactDate(std::string_view text) {
    // Cut the text into its first eight characters; a ninth means a wrong length.
    std::size_t bounds[9] = {};
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += CharacterLength(text, at)) {
        if (count == 8) {
            return std::nullopt;
        }
        bounds[count++] = at;
    }
    if (count != 8) {
        return std::nullopt;
    }
    bounds[8] = text.size();
    const auto part = [&](std::size_t from, std::size_t to) {
        return text.substr(bounds[from], bounds[to] - bounds[from]);
    };
    const int year = TextToInt(part(0, 4));
    const int month = TextToInt(part(4, 6));
    const int day = TextToInt(part(6, 8));
    if (year < 1900) {
        throw InvalidDate("year before 1900 in date " + std::string(text));
    }
    if (month < 1 || month > 12) {
        throw InvalidDate("month out of range in date " + std::string(text));
    }
    // A day the month does not have (30 February) would otherwise roll over into
    // the next month.
    const std::chrono::year_month_day date{
        std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
        std::chrono::day{static_cast<unsigned>(day < 0 ? 0 : day)}};
    if (day < 1 || !date.ok()) {
        throw InvalidDate("day out of range in date " + std::string(text));
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    const std::time_t result = std::mktime(&local);
    if (result == static_cast<std::time_t>(-1)) {
        throw InvalidDate("date not representable: " + std::string(text));
    }
    return result;
}

std::string KeepLettersAndDigits(std::string_view text) {
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so a filter
    // on bytes drops such characters whole.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (IsAsciiLetterOrDigit(c)) {
            out += c;
        }
    }
    return out;
}

std::string CleanIntegerInput(std::string_view text, MinusSign minusSign) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterLength(text, at);
        const std::string_view character = text.substr(at, length);
        if (character == "-") {
            if (at > 0) {
                // The walk got past the first character, so it is a digit or an
                // allowed minus sign and stays.
                return std::string(text.substr(0, 1)) + RemoveCharacter(text.substr(1), "-");
            }
            if (minusSign == MinusSign::NotAllowed) {
                return RemoveCharacter(text, "-");
            }
        } else if (length > 1 || !IsAsciiDigit(character[0])) {
            return RemoveCharacter(text, character);
        }
        at += length;
    }
    return std::string(text);
}

std::string NarrowText(std::string_view text) {
    // Each character becomes one byte of the code page, so cutting the bytes cuts
    // the characters.
    std::size_t cut = 0;
    for (std::size_t count = 0; cut < text.size() && count < kNarrowTextLimit; ++count) {
        cut += CharacterLength(text, cut);
    }
    std::string narrow = Utf8ToWindows1252(text.substr(0, cut));
    if (narrow.size() > kNarrowTextLimit) {
        narrow.resize(kNarrowTextLimit);
    }
    return Windows1252ToUtf8(narrow);
}

} // namespace harvo

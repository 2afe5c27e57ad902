/*
 * Finds numeric character references in XML text that name a code XML forbids. The search stops at
 * each "&#", parses what follows the "&" into a number and tests it against the allowed ranges. A
 * malformed reference yields no number and is passed over, not reported.
 */
#include "transport/xml_characters.h"

#include <algorithm>

namespace harvo {
namespace {

constexpr std::uint32_t kBeyondUnicode = 0x110000;

// The value of a digit of the base, or none.
std::optional<std::uint32_t> DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0');
    }
    if (hex && c >= 'a' && c <= 'f') {
        return static_cast<std::uint32_t>(c - 'a' + 10);
    }
    if (hex && c >= 'A' && c <= 'F') {
        return static_cast<std::uint32_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

} // namespace

bool IsXmlCharacter(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

std::optional<std::uint32_t> ReferencedCharacter(std::string_view afterAmpersand) {
    const std::string_view text = afterAmpersand;
    if (!text.starts_with('#')) {
        return std::nullopt;
    }
    // XML writes the hexadecimal form with a lower-case x only.
    const bool hex = text.size() > 1 && text[1] == 'x';
    const std::size_t first = hex ? 2 : 1;
    std::size_t i = first;
    std::uint32_t code = 0;
    for (; i < text.size(); ++i) {
        const std::optional<std::uint32_t> digit = DigitValue(text[i], hex);
        if (!digit) {
            break;
        }
        // Clamping at every digit keeps the sum within 32 bits, since the largest step is 0x110000
        // * 16 + 15. Unclamped, "#4294967361;" would wrap to 65 and pass as "A".
        code = std::min(kBeyondUnicode, code * (hex ? 16 : 10) + *digit);
    }
    // A reference needs at least one digit and a closing semicolon, so "#;", "#x;" and "#65" all
    // give none.
    if (i == first || i >= text.size() || text[i] != ';') {
        return std::nullopt;
    }
    return code;
}

std::size_t FindReferenceToNoXmlCharacter(std::string_view text) {
    for (std::size_t at = text.find("&#"); at != std::string_view::npos;
         at = text.find("&#", at + 2)) {
        const std::optional<std::uint32_t> code = ReferencedCharacter(text.substr(at + 1));
        if (code && !IsXmlCharacter(*code)) {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace harvo

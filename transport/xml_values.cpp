/*
 * Turns attributes and element content of an XML answer into text and numbers. Attribute queries
 * go through FoundValue, which keeps a missing attribute apart from an empty one; its callers then
 * choose the empty text or the fallback. Element text is gathered by a tree walk that decodes each
 * text node separately. Decoding may write into a scratch string, so a returned view must not
 * outlive that string or the document.
 */
#include "transport/xml_values.h"

#include <charconv>
#include <limits>
#include <optional>

#include "transport/xml_cursor.h"

namespace harvo {
namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The base limits the decimal digits too, so octal stops at 8 or 9: "08" reads as 0.
bool IsDigitOf(char c, int base) {
    if (c >= '0' && c <= '9') {
        return c - '0' < base;
    }
    if (base != 16) {
        return false;
    }
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads an integer as the C library's base-0 conversion does, without its
// locale dependence.
bool ParsePrefixedInteger(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '0') {
        base = 8;
        // "0x" without a hex digit after it reads as the single digit 0.
        if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            IsDigitOf(text[i + 2], 16)) {
            base = 16;
            // Skipping the prefix makes the scan below start at the hex digits: "0x1F" gives 31,
            // while "010" keeps its zero and gives 8.
            i += 2;
        }
    }
    std::size_t end = i;
    while (end < text.size() && IsDigitOf(text[end], base)) {
        ++end;
    }
    if (end == i) {
        return false;
    }
    std::uint64_t magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + end, magnitude, base);
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
    constexpr std::uint64_t kMaxNegative = kMaxPositive + 1;
    // Both tests are needed: from_chars leaves the magnitude at 0 when the digits exceed 64 bits,
    // and reports no error for a value that fits 64 bits but not 32. "-2147483648" is still in
    // range, "2147483648" saturates to 2147483647.
    const bool overflow = ec == std::errc::result_out_of_range ||
                          magnitude > (negative ? kMaxNegative : kMaxPositive);
    if (overflow) {
        value = negative ? std::numeric_limits<std::int32_t>::min()
                         : std::numeric_limits<std::int32_t>::max();
        return true;
    }
    // Negated in 64 bits, because 2147483648, the magnitude of the lowest value, has no positive
    // 32-bit form.
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

// The attribute's value, or nothing when the element or the attribute is
// missing.
std::optional<std::string_view> FoundValue(const XmlCursor& element, std::string_view name,
                                           std::string& scratch) {
    const pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) {
        return std::nullopt;
    }
    return DecodeXmlText(attribute.value(), element.textForm(), XmlTextKind::Text, scratch);
}

} // namespace

std::string_view AttributeValue(const XmlCursor& element, std::string_view name,
                                std::string& scratch) {
    return FoundValue(element, name, scratch).value_or(std::string_view());
}

std::string AttributeText(const XmlCursor& element, std::string_view name) {
    std::string scratch;
    return std::string(AttributeValue(element, name, scratch));
}

std::int32_t AttributeNumber(const XmlCursor& element, std::string_view name,
                             std::int32_t fallback) {
    std::string scratch;
    const std::optional<std::string_view> text = FoundValue(element, name, scratch);
    std::int32_t value = 0;
    // A present attribute without digits also gives the fallback; "0" converts and gives 0.
    return text && ParsePrefixedInteger(*text, value) ? value : fallback;
}

std::string NodeText(const XmlCursor& element) {
    std::string text;
    if (element.isEmpty()) {
        return text;
    }
    // Iterative pre-order walk: no recursion however the answer nests.
    const pugi::xml_node root = element.element();
    const XmlTextForm form = element.textForm();
    std::string scratch;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            const XmlTextKind kind =
                node.type() == pugi::node_cdata ? XmlTextKind::Cdata : XmlTextKind::Text;
            // Appended at once, since the view may lie in scratch, which the next decode reuses.
            text += DecodeXmlText(node.value(), form, kind, scratch);
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs from a finished branch to the nearest ancestor with a sibling left. Stopping at
        // root keeps the walk out of the element's own siblings. If the element holds x, a child
        // with y, and z, the walk climbs from y to the child, moves on to z and gives "xyz".
        while (node && node != root && !node.next_sibling()) {
            node = node.parent();
        }
        if (!node || node == root) {
            break;
        }
        node = node.next_sibling();
    }
    return text;
}

std::string ChildElementText(const XmlCursor& element, std::string_view name) {
    return NodeText(FindChildElement(element, name));
}

} // namespace harvo

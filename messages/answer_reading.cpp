/*
 * Turns elements and attributes of an answer into numbers and text, in a strict and a lenient way.
 * The strict readers throw IncompleteAnswer with a reason that names the element and the part; of
 * these, the optional ones take a fallback only when the part is absent. Strict numbers pass
 * through DecimalIn, which checks syntax and range, while text passes through SecondDecoding
 * before any check for emptiness. The lenient readers at the end add no check of their own and
 * leave odd values to the conversion helpers. Nothing is kept between calls.
 */
#include "messages/answer_reading.h"

#include <charconv>
#include <optional>

#include "messages/incomplete_answer.h"
#include "storage/conversions.h"
#include "transport/xml_values.h"
#include "wire/xml_escape.h"

namespace harvo {

namespace {

// A value is quoted in a reason up to this length.
constexpr std::size_t kQuotedValue = 40;

// The four characters XML itself counts as white space; unlike std::isspace, the result does not
// depend on the locale.
bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Returns a view into the caller's text, so that text must outlive the result. Text of nothing but
// white space becomes empty in the first loop.
std::string_view TrimmedXmlSpace(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// UnescapeXmlText, without its passes for the many values that need none.
std::string SecondDecoding(std::string_view text) {
    // front() and back() below need at least one character.
    if (text.empty()) {
        return {};
    }
    // Values are short: a plain loop costs less than a search.
    bool plain = !IsXmlSpace(text.front()) && !IsXmlSpace(text.back());
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        // One '&' ends the loop and sends the whole text to UnescapeXmlText: "A-1" is copied as it
        // is, "A&amp;B" is not.
        plain = text[i] != '&';
    }
    return plain ? std::string(text) : UnescapeXmlText(text);
}

// A value of 41 characters shows its first 40 and then "...", one of exactly 40 is shown whole.
std::string Quoted(std::string_view value) {
    std::string quoted = "\"";
    quoted.append(value.substr(0, kQuotedValue));
    if (value.size() > kQuotedValue) {
        quoted += "...";
    }
    quoted += '"';
    return quoted;
}

// "the PickLine element's QTP element" or "the PickList element's PLNR
// attribute", for the reasons.
std::string PartName(const XmlCursor& element, std::string_view name, bool attribute) {
    std::string part = "the " + TagName(element) + " element's " + std::string(name);
    part += attribute ? " attribute" : " element";
    return part;
}

// Yields a number only if the whole trimmed text is decimal digits, with a minus sign allowed when
// the range reaches below zero. For 0 to 100, " 42 " gives 42, while "", "+5", "-0" and "101" give
// nothing.
std::optional<std::int64_t> DecimalIn(std::string_view text, NumberRange range) {
    text = TrimmedXmlSpace(text);
    if (text.empty() || (text.front() == '-' && range.min >= 0)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "42x" parses as 42 and only
    // the end check refuses it. A value too big for 64 bits comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || value < range.min ||
        value > range.max) {
        return std::nullopt;
    }
    return value;
}

// `element` is the parent that holds the value, not the child read, because the reason names both.
std::int64_t CheckedNumber(std::string_view text, const XmlCursor& element, std::string_view name,
                           bool attribute, NumberRange range) {
    const std::optional<std::int64_t> value = DecimalIn(text, range);
    if (!value) {
        throw IncompleteAnswer(PartName(element, name, attribute) + " is " + Quoted(text) +
                               ", not a whole number from " + std::to_string(range.min) + " to " +
                               std::to_string(range.max));
    }
    return *value;
}

[[noreturn]] void ThrowMissing(const XmlCursor& element, std::string_view name, bool attribute) {
    throw IncompleteAnswer("the " + TagName(element) + " element has no " + std::string(name) +
                           (attribute ? " attribute" : " element"));
}

std::string CheckedText(std::string text, const XmlCursor& element, std::string_view name,
                        bool attribute, TextRule rule) {
    // White space alone counts as empty here, but text that passes is returned untrimmed.
    if (rule == TextRule::NotEmpty && TrimmedXmlSpace(text).empty()) {
        throw IncompleteAnswer(PartName(element, name, attribute) + " is empty");
    }
    return text;
}

} // namespace

XmlCursor RequiredElement(const XmlCursor& parent, std::string_view name) {
    XmlCursor child = FindChildElement(parent, name);
    if (child.isEmpty()) {
        ThrowMissing(parent, name, false);
    }
    return child;
}

std::int64_t RequiredChildNumber(const XmlCursor& element, std::string_view name,
                                 NumberRange range) {
    const XmlCursor child = RequiredElement(element, name);
    return CheckedNumber(NodeText(child), element, name, false, range);
}

std::int64_t OptionalChildNumber(const XmlCursor& element, std::string_view name, NumberRange range,
                                 std::int64_t fallback) {
    const XmlCursor child = FindChildElement(element, name);
    // Only absence gives the fallback, which is not checked against the range. An element that is
    // present but blank still throws.
    if (child.isEmpty()) {
        return fallback;
    }
    return CheckedNumber(NodeText(child), element, name, false, range);
}

std::int64_t RequiredAttributeNumber(const XmlCursor& element, std::string_view name,
                                     NumberRange range) {
    if (!element.attribute(name)) {
        ThrowMissing(element, name, true);
    }
    std::string scratch;
    return CheckedNumber(AttributeValue(element, name, scratch), element, name, true, range);
}

std::int64_t OptionalAttributeNumber(const XmlCursor& element, std::string_view name,
                                     NumberRange range, std::int64_t fallback) {
    if (!element.attribute(name)) {
        return fallback;
    }
    std::string scratch;
    return CheckedNumber(AttributeValue(element, name, scratch), element, name, true, range);
}

std::string RequiredChildText(const XmlCursor& element, std::string_view name, TextRule rule) {
    const XmlCursor child = RequiredElement(element, name);
    return CheckedText(SecondDecoding(NodeText(child)), element, name, false, rule);
}

std::string RequiredAttributeText(const XmlCursor& element, std::string_view name, TextRule rule) {
    if (!element.attribute(name)) {
        ThrowMissing(element, name, true);
    }
    return CheckedText(DecodedAttribute(element, name), element, name, true, rule);
}

std::string DecodedAttribute(const XmlCursor& element, std::string_view name) {
    std::string scratch;
    return SecondDecoding(AttributeValue(element, name, scratch));
}

std::string DecodedChildText(const XmlCursor& element, std::string_view name) {
    return SecondDecoding(ChildElementText(element, name));
}

// No range applies here and no IncompleteAnswer is thrown by this function itself; callers that
// must tell a bad value from a real one need RequiredAttributeNumber.
std::int64_t AttributeInt64(const XmlCursor& element, std::string_view name) {
    std::string scratch;
    return TextToInt64(AttributeValue(element, name, scratch));
}

std::int32_t AttributeInt(const XmlCursor& element, std::string_view name) {
    std::string scratch;
    return TextToInt(AttributeValue(element, name, scratch));
}

std::int64_t ChildInt64(const XmlCursor& element, std::string_view name) {
    return TextToInt64(ChildElementText(element, name));
}

std::int32_t ChildInt(const XmlCursor& element, std::string_view name) {
    return TextToInt(ChildElementText(element, name));
}

} // namespace harvo

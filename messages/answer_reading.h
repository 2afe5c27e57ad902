#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "transport/xml_cursor.h"

namespace harvo {

// Helpers the answer readers share. A reader reads the whole answer into
// records of its own and only then moves them into the document, so an answer
// that is not whole changes nothing: the Required and checked helpers throw
// IncompleteAnswer, naming the element, the attribute and the value. The plain
// helpers read a missing part as an empty text or 0, for values no screen
// depends on.

// The range a number of an answer must lie in.
struct NumberRange {
    std::int64_t min = 0;
    std::int64_t max = std::numeric_limits<std::int64_t>::max();
};

// Identifiers of server objects.
inline constexpr NumberRange kIdRange{};
// An identifier that may be -1, the service's "none".
inline constexpr NumberRange kIdOrNoneRange{-1, std::numeric_limits<std::int64_t>::max()};
// Quantities and counts the screens show: seven digits fill their fields.
inline constexpr std::int64_t kMaxShownQuantity = 9'999'999;
inline constexpr NumberRange kQuantityRange{0, kMaxShownQuantity};
// A status or flag the service writes as a small number.
inline constexpr NumberRange kStatusRange{0, std::numeric_limits<std::int32_t>::max()};

// Whether a text must hold more than white space.
enum class TextRule { MayBeEmpty, NotEmpty };

// The first child element called `name`; throws when there is none.
XmlCursor RequiredElement(const XmlCursor& parent, std::string_view name);

// A decimal number (white space around it allowed, a minus sign where the
// range allows negative values, nothing else) within `range`. The Required
// forms throw when the element or attribute is missing; the Optional forms
// give `fallback` then. Both throw for a value that is there but no such
// number.
std::int64_t RequiredChildNumber(const XmlCursor& element, std::string_view name,
                                 NumberRange range);
std::int64_t OptionalChildNumber(const XmlCursor& element, std::string_view name, NumberRange range,
                                 std::int64_t fallback);
std::int64_t RequiredAttributeNumber(const XmlCursor& element, std::string_view name,
                                     NumberRange range);
std::int64_t OptionalAttributeNumber(const XmlCursor& element, std::string_view name,
                                     NumberRange range, std::int64_t fallback);

// Decoded texts (see DecodedAttribute) that must be there, and with
// TextRule::NotEmpty must hold more than white space.
std::string RequiredChildText(const XmlCursor& element, std::string_view name, TextRule rule);
std::string RequiredAttributeText(const XmlCursor& element, std::string_view name, TextRule rule);

// Attribute and child texts after the second entity decoding the service's
// doubly escaped texts need.
std::string DecodedAttribute(const XmlCursor& element, std::string_view name);
std::string DecodedChildText(const XmlCursor& element, std::string_view name);

std::int64_t AttributeInt64(const XmlCursor& element, std::string_view name);
std::int32_t AttributeInt(const XmlCursor& element, std::string_view name);
std::int64_t ChildInt64(const XmlCursor& element, std::string_view name);
std::int32_t ChildInt(const XmlCursor& element, std::string_view name);

// Calls `visit` for every child element of `parent` in document order. Text,
// comments and other nodes between the elements are not entries of a list and
// are passed over. Each entry is released from the document once visited, so
// a long list does not hold its parsed entries beside its records.
template <class Visit>
void ForEachChildElement(const XmlCursor& parent, Visit&& visit) {
    parent.ReleaseChildElements(visit);
}

} // namespace harvo

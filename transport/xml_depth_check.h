#pragma once

#include <cstddef>
#include <string_view>

namespace harvo {

// Deepest element nesting an answer may have. Parsed trees are torn down
// recursively, so a deeper document is refused before it is parsed.
inline constexpr std::size_t kMaxXmlDepth = 1000;

// True when the elements of `text` nest deeper than `limit`. One linear scan
// that skips comments, CDATA sections, processing instructions, declarations and
// quoted attribute values, so markup-like text inside them is not counted. It
// never counts fewer levels than a parser would build from the same text.
bool XmlNestingExceeds(std::string_view text, std::size_t limit = kMaxXmlDepth);

// The number of elements in `text`, counted by the same scan; never fewer than
// a parser would build.
std::size_t CountXmlElements(std::string_view text);

// An answer may hold this many elements whatever its size.
inline constexpr std::size_t kFreeXmlElements = 65536;
// Beyond that, at least this many bytes per element. Each element of an
// answer costs the parser's node and, in a list, the record read from it:
// some 350 bytes before its attributes, so a list of empty entries would take
// over thirty times its size. A list line of harvo-server takes some 200
// bytes.
inline constexpr std::size_t kMinBytesPerXmlElement = 64;

// True when `text` holds more elements than it may: more than kFreeXmlElements
// and fewer than kMinBytesPerXmlElement bytes per element.
bool XmlTooDense(std::string_view text);

enum class XmlShapeFault {
    None,
    TooDeep,  // XmlNestingExceeds(text, limit)
    TooDense, // XmlTooDense(text)
};

// Both checks in one scan; a text too deep is reported as such whatever its
// density.
XmlShapeFault CheckXmlShape(std::string_view text, std::size_t limit = kMaxXmlDepth);

} // namespace harvo

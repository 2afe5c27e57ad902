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

} // namespace harvo

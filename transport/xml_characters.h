#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace harvo {

// The characters XML 1.0 allows in a document: tab, line feed, carriage
// return, and U+0020 to U+10FFFF without the surrogates, U+FFFE and U+FFFF.
bool IsXmlCharacter(std::uint32_t code);

// The character a reference names, given the text after its "&" ("#65;" or
// "#x41;"); none when the text starts no character reference. A number beyond
// Unicode's range reads as U+110000, however long it is.
std::optional<std::uint32_t> ReferencedCharacter(std::string_view afterAmpersand);

// The offset of the first character reference in `text` that names a
// character XML does not allow, or npos. The parser would decode it all the
// same, into a character no answer may hold, and a reference to U+0000 into
// the end of its text.
std::size_t FindReferenceToNoXmlCharacter(std::string_view text);

} // namespace harvo

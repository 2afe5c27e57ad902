#pragma once

#include <string>
#include <string_view>

namespace harvo {

// Whether `bytes` is well-formed UTF-8: no malformed, overlong, surrogate or
// truncated sequence.
bool IsValidUtf8(std::string_view bytes);

// `bytes` as valid UTF-8: every malformed, overlong, surrogate or truncated
// sequence becomes U+FFFD. Answers are decoded only once they are whole, so a
// character split across two reads of the network stays one character.
std::string ValidUtf8(std::string_view bytes);

// The same in place: a text that is valid already is left as it is, without
// a copy, so a large answer is not held twice.
void MakeValidUtf8(std::string& bytes);

} // namespace harvo

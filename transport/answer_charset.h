#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harvo {

// The charset an HTTP answer's bytes are written in: a byte order mark first,
// then the encoding of the XML declaration (written by the serializer that
// encoded the bytes), then the charset parameter of the Content-Type, and
// UTF-8 when none names one. The name comes back upper-case; empty means
// UTF-8.
std::string AnswerCharset(std::string_view bytes, std::string_view contentType);

// The answer's bytes as UTF-8 text without a byte order mark. Valid UTF-8 is
// kept in place; a malformed sequence becomes U+FFFD. nullopt when the answer
// names a charset the system cannot convert.
std::optional<std::string> AnswerToUtf8(std::string bytes, std::string_view contentType);

} // namespace harvo

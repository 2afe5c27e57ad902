#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harvo {

// The charsets an HTTP answer's bytes may be written in, in the order they are
// tried. A byte order mark alone decides. Otherwise the charset parameter of
// the Content-Type comes first, as RFC 7303 says, then the encoding of the
// XML declaration: some stacks send a fixed Content-Type over bytes that their
// serializer wrote in the declared encoding, and those bytes are then not
// valid in the Content-Type's charset. With neither, UTF-8. Names come back
// upper-case.
std::vector<std::string> AnswerCharsets(std::string_view bytes, std::string_view contentType);

// The answer's bytes as UTF-8 text without a byte order mark, read in the
// first of AnswerCharsets in which every byte sequence is valid; valid UTF-8
// is kept in place. nullopt when the bytes are valid in none of them or none
// is a charset the system can convert; `refusal` then says why.
std::optional<std::string> AnswerToUtf8(std::string bytes, std::string_view contentType,
                                        std::string* refusal = nullptr);

} // namespace harvo

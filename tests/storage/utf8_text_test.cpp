#include "storage/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace harvo {
namespace {

TEST(Utf8Text, MalformedSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA6", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA6"},
        {"a\xE9z", "a" + r + "z"},           // a Latin-1 byte
        {"\xC3", r},                         // cut at the end
        {"\xC0\xAF", r + r},                 // overlong
        {"\xE0\x80\xAF", r + r + r},         // overlong
        {"\xED\xA0\x80", r + r + r},         // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // beyond U+10FFFF
        {"\xE2\x82"
         "A",
         r + r + "A"}, // cut in the middle
        {std::string("\0", 1), std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidUtf8(c.bytes), c.expected);
        // In place, with the sequence at every offset within and across the
        // eight-byte steps that pass over ASCII.
        for (std::size_t ascii = 0; ascii <= 17; ++ascii) {
            const std::string before(ascii, 'x');
            std::string bytes = before + c.bytes + before;
            MakeValidUtf8(bytes);
            EXPECT_EQ(bytes, before + c.expected + before) << ascii;
        }
    }
}

} // namespace
} // namespace harvo

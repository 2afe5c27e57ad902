#include "transport/answer_charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace harvo {
namespace {

TEST(AnswerCharset, ByteOrderMarkThenDeclarationThenContentTypeNameTheCharset) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string contentType;
        std::string charset;
    };
    const Case cases[] = {
        {"nothing named", "<a/>", "text/xml", ""},
        {"content type", "<a/>", "text/xml; charset=iso-8859-1", "ISO-8859-1"},
        {"quoted content type", "<a/>", "text/xml; charset=\"windows-1252\"; x=y", "WINDOWS-1252"},
        {"declaration over content type", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>",
         "text/xml; charset=utf-8", "ISO-8859-1"},
        {"declaration without encoding", "<?xml version=\"1.0\"?><a/>",
         "text/xml; charset=ISO-8859-1", "ISO-8859-1"},
        {"byte order mark over all", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"latin1\"?><a/>",
         "text/xml; charset=ISO-8859-1", "UTF-8"},
        {"UTF-16 mark", "\xFF\xFE<\0a\0/\0>\0", "", "UTF-16LE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerCharset(c.bytes, c.contentType), c.charset) << c.what;
    }
}

TEST(AnswerCharset, AnswersAreDecodedToUtf8OrRefusedWhenTheirCharsetIsUnknown) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string contentType;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"UTF-8 stays",
         "S\xC3\xBC"
         "d",
         "text/xml; charset=utf-8",
         "S\xC3\xBC"
         "d"},
        {"byte order mark dropped", "\xEF\xBB\xBF<a/>", "", "<a/>"},
        {"malformed UTF-8 replaced", "a\xE9z", "", "a\xEF\xBF\xBDz"},
        {"ISO-8859-1",
         "S\xFC"
         "d",
         "text/xml; charset=ISO-8859-1",
         "S\xC3\xBC"
         "d"},
        {"Windows-1252", "\x80", "text/xml; charset=windows-1252", "\xE2\x82\xAC"},
        {"UTF-16 with its mark", std::string("\xFE\xFF\0S\0\xFC", 6), "", "S\xC3\xBC"},
        {"unknown charset", "<a/>", "text/xml; charset=x-no-such-charset", std::nullopt},
        {"a name that is no charset name", "<a/>", "text/xml; charset=UTF-8//TRANSLIT",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerToUtf8(c.bytes, c.contentType), c.text) << c.what;
    }
}

} // namespace
} // namespace harvo

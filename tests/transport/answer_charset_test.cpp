/*
 * Pins down how the bytes of an answer become UTF-8 text. AnswerCharsets is expected to list the
 * charsets to try, taken from the byte order mark, the Content-Type and the XML declaration;
 * AnswerToUtf8 is expected to return the text read in the first charset the bytes are valid in, or
 * no text and a refusal that names the charset. Both tests walk a table of rows, and a failing row
 * is identified by its what text.
 */
#include "transport/answer_charset.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace harvo {
namespace {

TEST(AnswerCharset, ByteOrderMarkThenContentTypeThenDeclarationAreTried) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string contentType;
        // Expected names in the order of trying, in upper case. A charset named twice appears
        // once, so utf-8 in the declaration and UTF-8 in the Content-Type give one entry. UTF-8 is
        // the default for a row that names nothing and is not appended otherwise: latin1 declared
        // alone gives just LATIN1.
        std::vector<std::string> charsets;
    };
    // A byte order mark settles the matter: EF BB BF gives UTF-8 alone, although that row's
    // Content-Type and declaration both name another charset.
    const Case cases[] = {
        {"nothing named", "<a/>", "text/xml", {"UTF-8"}},
        {"content type", "<a/>", "text/xml; charset=iso-8859-1", {"ISO-8859-1"}},
        {"quoted content type",
         "<a/>",
         "text/xml; charset=\"windows-1252\"; x=y",
         {"WINDOWS-1252"}},
        {"content type before declaration",
         "<?xml version='1.0' encoding='ISO-8859-1'?><a/>",
         "text/xml; charset=utf-8",
         {"UTF-8", "ISO-8859-1"}},
        {"declaration alone",
         "<?xml version='1.0' encoding='latin1'?><a/>",
         "text/xml",
         {"LATIN1"}},
        {"both the same",
         "<?xml version='1.0' encoding='utf-8'?><a/>",
         "text/xml; charset=UTF-8",
         {"UTF-8"}},
        {"declaration without encoding",
         "<?xml version=\"1.0\"?><a/>",
         "text/xml; charset=ISO-8859-1",
         {"ISO-8859-1"}},
        {"byte order mark over all",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"latin1\"?><a/>",
         "text/xml; charset=ISO-8859-1",
         {"UTF-8"}},
        {"UTF-16 mark", "\xFF\xFE<\0a\0/\0>\0", "", {"UTF-16LE"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnswerCharsets(c.bytes, c.contentType), c.charsets) << c.what;
    }
}

TEST(AnswerCharset, AnswersAreReadInTheFirstCharsetTheirBytesAreValidInOrRefused) {
    const std::string utf8Declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Caf\xC3\xA9</a>";
    const std::string latin1Declared =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Caf\xE9</a>";
    // C3 A9 is valid in ISO-8859-1 as well, as two characters, so validity cannot tell the two
    // charsets apart here. The single accented letter comes out because the Content-Type is tried
    // before the declaration.
    const std::string utf8UnderLatin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Caf\xC3\xA9</a>";
    // In UTF-8, E9 opens a three-byte sequence, and the "<" after it is no continuation byte, so
    // an attempt to read this as UTF-8 has to fail.
    const std::string latin1UnderUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Caf\xE9</a>";
    struct Case {
        const char* what;
        std::string bytes;
        std::string contentType;
        // nullopt stands for a refused answer, which an empty string could not tell apart from an
        // answer without text.
        std::optional<std::string> text;
        std::string refusal;
    };
    // Literals such as "S\xFC" "d" are split because a hex escape would take the following d as
    // one more digit. The UTF-16 row passes its length of 6, since its zero bytes would otherwise
    // end the string early.
    const Case cases[] = {
        {"UTF-8 stays",
         "S\xC3\xBC"
         "d",
         "text/xml; charset=utf-8",
         "S\xC3\xBC"
         "d",
         ""},
        {"byte order mark dropped", "\xEF\xBB\xBF<a/>", "", "<a/>", ""},
        {"ISO-8859-1",
         "S\xFC"
         "d",
         "text/xml; charset=ISO-8859-1",
         "S\xC3\xBC"
         "d",
         ""},
        {"Windows-1252", "\x80", "text/xml; charset=windows-1252", "\xE2\x82\xAC", ""},
        {"UTF-16 with its mark", std::string("\xFE\xFF\0S\0\xFC", 6), "", "S\xC3\xBC", ""},
        // UTF-8 bytes under a declaration of ISO-8859-1: the Content-Type is
        // right, and the bytes are valid in it.
        {"content type over a wrong declaration", utf8UnderLatin1, "text/xml; charset=utf-8",
         utf8UnderLatin1, ""},
        // ISO-8859-1 bytes declared so, under a Content-Type of UTF-8 that a
        // stack sends whatever its serializer wrote: not valid UTF-8.
        {"declaration over a wrong content type", latin1Declared, "text/xml; charset=utf-8",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Caf\xC3\xA9</a>", ""},
        {"content type of ISO-8859-1 over a declaration of UTF-8", latin1UnderUtf8,
         "text/xml; charset=ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Caf\xC3\xA9</a>", ""},
        {"declared UTF-8 with nothing in the content type", utf8Declared, "text/xml", utf8Declared,
         ""},
        {"malformed UTF-8 refused", "a\xE9z", "", std::nullopt,
         "the answer's bytes are not valid in UTF-8"},
        {"malformed UTF-8 under both names refused", latin1UnderUtf8, "text/xml; charset=utf-8",
         std::nullopt, "the answer's bytes are not valid in UTF-8"},
        {"a surrogate in UTF-8 refused", "<a>\xED\xA0\x80</a>", "", std::nullopt,
         "the answer's bytes are not valid in UTF-8"},
        {"a byte Windows-1252 does not define", "\x81", "text/xml; charset=windows-1252",
         std::nullopt, "the answer's bytes are not valid in WINDOWS-1252"},
        {"unknown charset", "<a/>", "text/xml; charset=x-no-such-charset", std::nullopt,
         "the answer's bytes are not valid in X-NO-SUCH-CHARSET"},
        {"a name that is no charset name", "<a/>", "text/xml; charset=UTF-8//TRANSLIT",
         std::nullopt, "the answer's bytes are not valid in UTF-8//TRANSLIT"},
        {"unknown content type charset, then the declaration", latin1Declared,
         "text/xml; charset=x-no-such-charset",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Caf\xC3\xA9</a>", ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a refusal left by one row cannot satisfy the next;
        // accepted rows expect it to stay empty.
        std::string refusal;
        EXPECT_EQ(AnswerToUtf8(c.bytes, c.contentType, &refusal), c.text) << c.what;
        EXPECT_EQ(refusal, c.refusal) << c.what;
    }
}

} // namespace
} // namespace harvo

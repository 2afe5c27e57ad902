#include "transport/answer_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "transport/xml_values.h"

namespace harvo {
namespace {

// The texts the readers were handed before the document was read in place:
// the payload parsed once more with the parser's own decoding, and the code
// from the parse of the document itself.
struct Read {
    std::string attribute;
    std::string text;
    std::string code;
};

std::string JoinedText(const pugi::xml_node& node) {
    std::string text;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

Read ReadFromPayload(const std::string& document) {
    Read read;
    const std::string payload = AnswerDocument::Payload(document);
    pugi::xml_document parsed;
    EXPECT_TRUE(parsed.load_buffer(payload.data(), payload.size(),
                                   pugi::parse_default | pugi::parse_ws_pcdata |
                                       pugi::parse_comments | pugi::parse_pi,
                                   pugi::encoding_utf8));
    const pugi::xml_node value = parsed.child("returnValue").child("T").child("V");
    read.attribute = value.attribute("a").value();
    read.text = JoinedText(value);
    pugi::xml_document first;
    EXPECT_TRUE(first.load_buffer(document.data(), document.size(),
                                  pugi::parse_default | pugi::parse_ws_pcdata,
                                  pugi::encoding_utf8));
    read.code = JoinedText(first.child("T").child("Code"));
    return read;
}

// Whether the document, outside its CDATA sections and comments, refers to a
// character XML does not allow, at once or after "&amp;" is undone.
bool RefersToNoXmlCharacter(std::string document) {
    for (const auto& [open, close] : {std::pair{"<![CDATA[", "]]>"}, std::pair{"<!--", "-->"}}) {
        for (std::size_t at = document.find(open); at != std::string::npos;
             at = document.find(open, at)) {
            // A blank, so the texts on either side join into no reference.
            document.replace(at, document.find(close, at) + std::strlen(close) - at, " ");
        }
    }
    static const std::regex reference("&(amp;)?#(x[0-9a-fA-F]+|[0-9]+);");
    for (std::sregex_iterator it(document.begin(), document.end(), reference), end; it != end;
         ++it) {
        const std::string digits = (*it)[2];
        const bool hex = digits[0] == 'x';
        std::uint64_t code = 0;
        for (const char c : hex ? digits.substr(1) : digits) {
            code = std::min<std::uint64_t>(
                0x110000, code * (hex ? 16 : 10) + std::stoul(std::string(1, c), nullptr, 16));
        }
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                             (code >= 0x20 && code < 0xD800) || (code >= 0xE000 && code < 0xFFFE) ||
                             (code >= 0x10000 && code < 0x110000);
        if (!allowed) {
            return true;
        }
    }
    return false;
}

// Reads the document as the readers do; none when the check refuses it for a
// reference to a character XML does not allow, which the parser would decode
// into a character no answer may hold (or, for U+0000, into the text's end).
std::optional<Read> ReadInPlace(const std::string& document, std::string& payload) {
    Read read;
    payload.clear();
    const AnswerDocument checked = AnswerDocument::Check(
        document, "T", [&payload](std::string_view part) { payload += part; });
    if (RefersToNoXmlCharacter(document)) {
        EXPECT_FALSE(checked.readable());
        if (!checked.readable()) {
            EXPECT_NE(checked.refusal().find("refers to a character XML does not allow"),
                      std::string::npos)
                << checked.refusal();
        }
        return std::nullopt;
    }
    EXPECT_TRUE(checked.readable()) << checked.refusal();
    const XmlCursor value = FindChildElement(checked.root(), "V");
    read.attribute = AttributeText(value, "a");
    read.text = NodeText(value);
    read.code = checked.code();
    return read;
}

// Pieces of texts as a document may hold them: every reference the parser
// knows, references whose decoding makes or ends another one, the characters
// references are made of, line ends and white space, and characters beyond
// ASCII and beyond Unicode.
const std::vector<std::string> kTextPieces = {
    "&amp;",      "&lt;",    "&gt;",    "&quot;",  "&apos;",    "&#38;",      "&#x26;",
    "&#60;",      "&#0;",    "&#59;",   "&#35;",   "&#120;",    "&#x10FFFF;", "&#xD800;",
    "&#x7F;",     "&#128;",  "&#32;",   "&#13;",   "&#10;",     "&#9;",       "&#4294967334;",
    "&#x110000;", "amp;",    "lt;",     "gt;",     "quot;",     "apos;",      "#",
    "x",          "X",       "3",       "8",       "6",         "0",          ";",
    "a",          "m",       "p",       "q",       "u",         "o",          "s",
    " ",          "\r\n",    "\r",      "\n",      "\t",        "\xC3\xA9",   ">",
    "&amp;#",     "&amp;#x", "&amp;#X", "&#38;#x", "&amp;amp;", "&amp;lt",    "&amp;ap",
    "4;",         "1;",      "7f;",     "FF;",     "65;",       "0;",         "os;",
};
// CDATA sections may hold any "&".
const std::vector<std::string> kCdataPieces = {"&",    "&amp;", "&lt;", "&#38;", "&#0;", "#", "x",
                                               "amp;", "lt;",   ";",    "3",     "\r\n", " ", "]"};

std::string Pieces(std::mt19937& random, const std::vector<std::string>& pieces) {
    std::string text;
    const int count = static_cast<int>(random() % 7);
    for (int i = 0; i < count; ++i) {
        text += pieces[random() % pieces.size()];
    }
    return text;
}

TEST(AnswerDocument, TextsReadInPlaceAreThoseTheParseOfThePayloadGave) {
    std::mt19937 random(20261218);
    std::string payload;
    for (int round = 0; round < 20000; ++round) {
        const std::string value = Pieces(random, kTextPieces);
        const std::string document =
            "<?xml version=\"1.0\"?>\n<T><Code>" + Pieces(random, kTextPieces) + "</Code><V a=\"" +
            value + "\">" + Pieces(random, kTextPieces) + "<![CDATA[" +
            Pieces(random, kCdataPieces) + "]]>" + value + "<!-- & -->" + "</V></T>";
        SCOPED_TRACE(document);
        const Read before = ReadFromPayload(document);
        const std::optional<Read> read = ReadInPlace(document, payload);
        if (!read) {
            continue;
        }
        const Read& now = *read;
        ASSERT_EQ(now.attribute, before.attribute);
        ASSERT_EQ(now.text, before.text);
        ASSERT_EQ(now.code, before.code);
        ASSERT_EQ(payload, AnswerDocument::Payload(document));
    }
}

TEST(AnswerDocument, AnAmpersandNeedsAReferenceOnlyOutsideCommentsCdataAndInstructions) {
    struct Case {
        std::string document;
        bool readable;
    };
    const Case cases[] = {
        {"<T>a &amp; b &#38; &#x26;</T>", true},
        {"<T>a & b</T>", false},
        {"<T a=\"x & y\"/>", false},
        {"<T>&nbsp;</T>", false},
        {"<T>&#;</T>", false},
        {"<T><!-- a & b --></T>", true},
        {"<T><![CDATA[a & b]]></T>", true},
        {"<T><?pi a & b?></T>", true},
        {"<T><!-- x --> & </T>", false},
        {"<T><![CDATA[x]]>&</T>", false},
        {"<?xml version=\"1.0\"?><T>&amp;</T>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const AnswerDocument checked = AnswerDocument::Check(c.document, "T");
        EXPECT_EQ(checked.readable(), c.readable);
        if (!c.readable) {
            EXPECT_NE(checked.refusal().find("starts no reference"), std::string::npos)
                << checked.refusal();
            EXPECT_TRUE(checked.root().isEmpty());
        }
    }
}

TEST(AnswerDocument, TheRootOutlivesTheCheckAndReadsTheWholeDocument) {
    XmlCursor root;
    {
        const AnswerDocument checked = AnswerDocument::Check(
            "\xEF\xBB\xBF <T><L><E v=\"1\"/><E v=\"2&amp;amp;3\"/></L></T> ", "T");
        ASSERT_TRUE(checked.readable());
        root = checked.root();
    }
    std::vector<std::string> values;
    const XmlCursor list = FindChildElement(root, "L");
    const XmlCursor end = EndChild(list);
    for (XmlCursor e = FirstChild(list); !AtChildEnd(e, end); NextChild(e)) {
        values.push_back(AttributeText(e, "v"));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2&3"}));
}

} // namespace
} // namespace harvo

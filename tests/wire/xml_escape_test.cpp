/*
 * Checks escaping and unescaping of XML text through tables of input and expected output, then as
 * a round trip.
 */
#include "wire/xml_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace harvo {
namespace {

struct EscapeCase {
    std::string input;
    std::string expected;
};

TEST(XmlEscape, EscapesTheFiveCharactersAndAnExistingReferenceAgain) {
    const EscapeCase cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a&b", "a&amp;b"},
        {"<x y=\"1\">'", "&lt;x y=&quot;1&quot;&gt;&apos;"},
        {"&amp;", "&amp;amp;"},
        {"<<>>", "&lt;&lt;&gt;&gt;"},
        {"M\xC3\xBCller\xFF&", "M\xC3\xBCller\xFF&amp;"}, // bytes above 0x7F pass
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeXmlText(c.input), c.expected) << c.input;
    }
}

TEST(XmlEscape, MarkupEscapeLeavesQuotesAlone) {
    EXPECT_EQ(EscapeXmlMarkup("<a b=\"'&'\">"), "&lt;a b=\"'&amp;'\"&gt;");
}

TEST(XmlEscape, UnescapeTrimsAndDecodesInPassOrder) {
    // Ampersands are decoded before the less-than sign, so "&amp;lt;" becomes "&lt;" and then "<".
    // With two ampersand passes, "&amp;amp;amp;" shrinks to "&amp;amp;" and stops at "&amp;".
    const EscapeCase cases[] = {
        {"", ""},
        {"  \r\n", ""},
        {" &lt;a&gt; ", "<a>"},
        {"&amp;lt;", "<"},  // doubly escaped less-than decodes fully
        {"&amp;amp;", "&"}, // doubly escaped ampersand ends as one "&"
        {"&quot;&apos;", "\"'"},
        {"&amp;amp;amp;", "&amp;"}, // only two ampersand passes
        {"a & b", "a & b"},
        {"&unknown;", "&unknown;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnescapeXmlText(c.input), c.expected) << c.input;
    }
}

TEST(XmlEscape, EscapeThenUnescapeGivesTheTextBack) {
    // The round trip holds for this text because it has no outer whitespace and no reference of
    // its own. The input "&amp;" would be escaped to "&amp;amp;" and come back as "&".
    const std::string text = "Müller & Söhne <\"box\"> 'A&B'";
    EXPECT_EQ(UnescapeXmlText(EscapeXmlText(text)), text);
}

} // namespace
} // namespace harvo

/*
 * Checks how a text becomes a cursor and how a cursor moves over child nodes. LoadXmlDocument
 * gives a cursor on the document element or, for a refused text, the empty cursor, which the
 * readers must still accept. Walks run from FirstChild through NextChild until AtChildEnd meets
 * the cursor from EndChild. The last tests run the depth and density scans on raw text, without a
 * cursor.
 */
#include "transport/xml_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/service_config.h"
#include "transport/xml_depth_check.h"
#include "transport/xml_values.h"

namespace harvo {
namespace {

// Tag names of every position of a walk over the children of `cursor`.
std::vector<std::string> WalkTags(const XmlCursor& cursor) {
    // An empty string in the result stands for a position without an element; an empty vector
    // means the loop never ran.
    std::vector<std::string> tags;
    const XmlCursor end = EndChild(cursor);
    for (XmlCursor c = FirstChild(cursor); !AtChildEnd(c, end); NextChild(c)) {
        tags.push_back(TagName(c));
    }
    return tags;
}

std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

TEST(XmlCursor, LoadGivesTheDocumentElementWithItsChildCount) {
    // The document element is reached through no child list, hence index -1. If the bytes C3 A9
    // were read as the declared ISO-8859-1, they would come back as two characters instead of one.
    const XmlCursor root = LoadXmlDocument(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><returnValue><A>\xC3\xA9</A><B/>"
        "</returnValue>");
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(TagName(root), "returnValue");
    EXPECT_EQ(root.index(), -1);
    EXPECT_EQ(root.childCount(), 2);
    // The text is UTF-8 whatever the declaration names.
    EXPECT_EQ(ChildElementText(root, "A"), "\xC3\xA9");
}

TEST(XmlCursor, TextThatIsNotOneWellFormedDocumentGivesTheEmptyCursor) {
    // The length 8 covers the start tag (3), the NUL (1) and the end tag (4). Without it the
    // string would stop at the NUL and repeat the unclosed case.
    const std::string cases[] = {
        "",
        "   ",
        "not xml",
        "<a>",
        "<a></b>",
        "<a><b></a>",
        "<a/><b/>",
        "<?xml version=\"1.0\"?>",
        std::string("<a>\0</a>", 8),
    };
    for (const std::string& text : cases) {
        const XmlCursor root = LoadXmlDocument(text);
        EXPECT_TRUE(root.isEmpty()) << text;
        EXPECT_EQ(root.childCount(), 0) << text;
        EXPECT_TRUE(FindChildElement(root, "a").isEmpty()) << text;
        EXPECT_TRUE(WalkTags(root).empty()) << text;
        EXPECT_EQ(NodeText(root), "") << text;
        EXPECT_EQ(AttributeNumber(root, "x", 7), 7) << text;
    }
}

TEST(XmlCursor, FindChildElementTakesTheFirstDirectChildWithTheExactTag) {
    // The prefix is part of the tag, so a search for "a" passes over "x:a" and stops at the
    // element holding 1. The grandchild c is found only from b.
    const XmlCursor root = LoadXmlDocument(
        "<r><x:a xmlns:x=\"urn:x\">p</x:a><b><c>deep</c></b><a>1</a><a>2</a><A>upper</A></r>");
    EXPECT_EQ(NodeText(FindChildElement(root, "a")), "1");
    EXPECT_EQ(NodeText(FindChildElement(root, "x:a")), "p");
    EXPECT_EQ(NodeText(FindChildElement(root, "A")), "upper");
    EXPECT_TRUE(FindChildElement(root, "c").isEmpty());
    EXPECT_TRUE(FindChildElement(root, "").isEmpty());
    EXPECT_EQ(NodeText(FindChildElement(FindChildElement(root, "b"), "c")), "deep");
    EXPECT_TRUE(FindChildElement(XmlCursor(), "a").isEmpty());
}

TEST(XmlCursor, WalkVisitsTextAndCommentPositionsWithoutElement) {
    // The seven positions are leading whitespace, a, a space, the comment, a space, b and the text
    // x, so childCount is not the number of elements.
    const XmlCursor root = LoadXmlDocument("<r>\n <a/> <!-- note --> <b>t</b>x</r>");
    EXPECT_EQ(root.childCount(), 7);
    EXPECT_EQ(WalkTags(root), (std::vector<std::string>{"", "a", "", "", "", "b", ""}));

    XmlCursor walking = FirstChild(root);
    EXPECT_EQ(walking.index(), 0);
    NextChild(walking);
    EXPECT_EQ(walking.index(), 1);
    EXPECT_EQ(walking.childCount(), 0);
    const XmlCursor end = EndChild(root);
    EXPECT_EQ(end.index(), -1);
    EXPECT_EQ(end.childCount(), 7);
}

TEST(XmlCursor, WalkOverAnElementWithoutChildrenOrTheEmptyCursorEndsAtOnce) {
    const XmlCursor root = LoadXmlDocument("<r/>");
    EXPECT_TRUE(WalkTags(root).empty());
    EXPECT_TRUE(WalkTags(XmlCursor()).empty());
    // A cursor that walks no list counts as at the end, so a loop over it stops.
    EXPECT_TRUE(AtChildEnd(root, EndChild(root)));
}

TEST(XmlCursor, ACursorKeepsItsDocumentAfterTheRootCursorIsGone) {
    // Declared outside the block to outlive root, so this cursor alone has to keep the parsed tree
    // alive.
    XmlCursor child;
    {
        const XmlCursor root = LoadXmlDocument("<r><a>kept</a></r>");
        child = FindChildElement(root, "a");
    }
    EXPECT_EQ(NodeText(child), "kept");
    EXPECT_EQ(TagName(child), "a");
}

TEST(XmlCursor, DocumentsNestedBeyondTheDepthLimitAreRefusedBeforeParsing) {
    EXPECT_FALSE(LoadXmlDocument(Nested(static_cast<int>(kMaxXmlDepth))).isEmpty());
    EXPECT_TRUE(LoadXmlDocument(Nested(static_cast<int>(kMaxXmlDepth) + 1)).isEmpty());
    EXPECT_TRUE(LoadXmlDocument(Nested(200000)).isEmpty());
}

TEST(XmlCursor, DocumentsLargerThanTheAnswerLimitAreRefused) {
    // The two tags take 7 bytes, so the padded text is exactly kMaxAnswerBytes long. The space
    // inserted after the start tag keeps it well-formed, so only the size can cause the refusal.
    std::string text = "<a>";
    text.append(kMaxAnswerBytes - 7, ' ');
    text += "</a>";
    EXPECT_FALSE(LoadXmlDocument(text).isEmpty());
    text.insert(3, " ");
    EXPECT_TRUE(LoadXmlDocument(text).isEmpty());
}

TEST(XmlDepthCheck, CountsOnlyElementNestingOutsideCommentsCdataAndQuotes) {
    struct Case {
        std::string text;
        bool exceedsOne;
    };
    // At limit 1 a second open level is too deep, while a self-closing element opens none. In the
    // last case, if the two surplus end tags lowered the depth to -2, the two start tags would
    // only return it to 0 and hide the nesting.
    const Case cases[] = {
        {"", false},
        {"<a/>", false},
        {"<a><b/></a>", false},
        {"<a></a><b></b>", false},
        {"<a><b></b></a>", true},
        {"<a><!-- <b><c> --></a>", false},
        {"<a><![CDATA[<b><c>]]></a>", false},
        {"<a x='>' y=\"/>\"><b/></a>", false},
        {"<a x='/'><b></b></a>", true},
        {"<?xml version='1.0'?><?pi <b>?><a/>", false},
        {"<!DOCTYPE a [<!ELEMENT a ANY> <!-- > -->]><a/>", false},
        {"<a><b>", true},
        {"</x></x><a><b>", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlNestingExceeds(c.text, 1), c.exceedsOne) << c.text;
        EXPECT_EQ(CheckXmlShape(c.text, 1) == XmlShapeFault::TooDeep, c.exceedsOne) << c.text;
    }
}

TEST(XmlDensity, ElementsAreCountedOutsideCommentsCdataAndQuotesAndDenseTextsAreTold) {
    EXPECT_EQ(CountXmlElements("<a><!-- <b/> --><![CDATA[<c/>]]><d x='<e/>'/><?f <g/>?></a>"), 2u);
    EXPECT_EQ(CountXmlElements(""), 0u);
    // The enclosing element counts too: kFreeXmlElements - 1 entries make exactly the free number,
    // and one entry more exceeds it.
    const auto list = [](std::size_t entries, std::string_view entry) {
        std::string text = "<a>";
        for (std::size_t i = 0; i < entries; ++i) {
            text += entry;
        }
        return text + "</a>";
    };
    // Any text may hold the free number of elements, however dense.
    EXPECT_FALSE(XmlTooDense(list(kFreeXmlElements - 1, "<b/>")));
    EXPECT_TRUE(XmlTooDense(list(kFreeXmlElements, "<b/>")));
    // Beyond it, elements of kMinBytesPerXmlElement bytes pass.
    const std::string line(kMinBytesPerXmlElement - 5, 'x');
    // The tags add 7 bytes to the text's kMinBytesPerXmlElement - 5, so each entry is two bytes
    // above the minimum.
    EXPECT_FALSE(XmlTooDense(list(2 * kFreeXmlElements, "<b>" + line + "</b>")));
}

TEST(XmlShape, OneScanTellsDepthBeforeDensity) {
    const auto list = [](std::size_t entries, std::string_view entry, std::string_view tail) {
        std::string text = "<a>";
        for (std::size_t i = 0; i < entries; ++i) {
            text += entry;
        }
        return text + std::string(tail) + "</a>";
    };
    const std::string line(kMinBytesPerXmlElement - 5, 'x');
    struct Case {
        std::string text;
        XmlShapeFault expected;
    };
    // In the last case d lies at level 3, over the limit of 2, in a text that is also too dense.
    // TooDeep must win, because AnswerDocument::Check picks its refusal message by this result.
    const Case cases[] = {
        {"<a><b/></a>", XmlShapeFault::None},
        {list(kFreeXmlElements, "<b/>", ""), XmlShapeFault::TooDense},
        {list(2 * kFreeXmlElements, "<b>" + line + "</b>", ""), XmlShapeFault::None},
        // The density is passed long before the depth shows at the end.
        {list(kFreeXmlElements, "<b/>", "<c><d></d></c>"), XmlShapeFault::TooDeep},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckXmlShape(c.text, 2), c.expected);
        EXPECT_EQ(XmlNestingExceeds(c.text, 2), c.expected == XmlShapeFault::TooDeep);
    }
}

} // namespace
} // namespace harvo

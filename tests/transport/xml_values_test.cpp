/*
 * Checks how attribute values, numbers and element text are read through a cursor. Each test loads
 * a small document and asks the readers for values that are present, empty or missing. Text
 * readers answer a missing value with an empty string, so it looks the same as an empty one, while
 * AttributeNumber returns the caller's default when no number can be read.
 */
#include "transport/xml_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "transport/xml_cursor.h"

namespace harvo {
namespace {

template <class Visit>
void ForEachElement(const XmlCursor& parent, Visit visit) {
    const XmlCursor end = EndChild(parent);
    for (XmlCursor c = FirstChild(parent); !AtChildEnd(c, end); NextChild(c)) {
        visit(c);
    }
}

TEST(XmlValues, AttributesAreFoundInAnyOrderOnEveryElementOfAWalk) {
    const XmlCursor root = LoadXmlDocument(R"(<r><e a="1" ab="2" b="3"/><e b="4" a="5"/><e/></r>)");
    // Each row: the attribute asked for on the first, second and third
    // element, in the order asked.
    const struct {
        std::string name;
        std::string first;
        std::string second;
    } lookups[] = {
        {"b", "3", "4"}, {"a", "1", "5"}, {"ab", "2", ""}, {"a", "1", "5"},
        {"", "", ""},    {"A", "", ""},   {"b", "3", "4"}, {std::string("a\0", 2), "", ""},
    };
    // The copies are used after the walk has ended, so each must stay on its own element.
    std::vector<XmlCursor> elements;
    ForEachElement(root, [&](const XmlCursor& e) { elements.push_back(e); });
    ASSERT_EQ(elements.size(), 3u);
    // The order of names makes lookups jump backwards and repeat after misses, so an answer must
    // not depend on the previous one. Names match whole: "a" is not "ab", nor is "a" followed by a
    // NUL the same as "a".
    for (const auto& l : lookups) {
        EXPECT_EQ(AttributeText(elements[0], l.name), l.first) << l.name;
        EXPECT_EQ(AttributeText(elements[1], l.name), l.second) << l.name;
        EXPECT_EQ(AttributeText(elements[2], l.name), "") << l.name;
    }
    // One cursor walking the list looks at each element afresh.
    std::vector<std::string> seen;
    const XmlCursor end = EndChild(root);
    for (XmlCursor c = FirstChild(root); !AtChildEnd(c, end); NextChild(c)) {
        seen.push_back(AttributeText(c, "b") + AttributeText(c, "a"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"31", "45", ""}));
}

TEST(XmlValues, AttributeNumberReadsTheNotationOfItsPrefix) {
    struct Case {
        std::string value;
        std::int32_t expected;
    };
    constexpr std::int32_t kFallback = -99;
    // A leading 0x means hexadecimal and a leading 0 octal, so "010" is 8 and "09" stops at the 9
    // with 0. Reading ends at the first unfit character, values beyond 32 bits are clamped, and
    // the fallback appears only when no digit was read. No row expects -99 as a parsed value, so
    // the two outcomes cannot be confused.
    const Case cases[] = {
        {"12", 12},
        {" \t-7", -7},
        {"+5", 5},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-0x10", -16},
        {"010", 8},
        {"09", 0},
        {"0", 0},
        {"0x", 0},
        {"0xG", 0},
        {"12abc", 12},
        {"1.5", 1},
        {"abc", kFallback},
        {"", kFallback},
        {"-", kFallback},
        {"- 1", kFallback},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"99999999999999999999999", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-2147483649", std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) {
        const XmlCursor root = LoadXmlDocument("<r n=\"" + c.value + "\"/>");
        ASSERT_FALSE(root.isEmpty()) << c.value;
        EXPECT_EQ(AttributeNumber(root, "n", kFallback), c.expected) << '"' << c.value << '"';
    }
}

TEST(XmlValues, MissingElementsAndAttributesGiveEmptyTextsAndDefaults) {
    const XmlCursor root = LoadXmlDocument("<r a=\"x &amp; y\" b=\"\"><c/></r>");
    EXPECT_EQ(AttributeText(root, "a"), "x & y");
    EXPECT_EQ(AttributeText(root, "b"), "");
    EXPECT_EQ(AttributeText(root, "A"), "");
    EXPECT_EQ(AttributeText(XmlCursor(), "a"), "");
    EXPECT_EQ(AttributeNumber(root, "missing", 3), 3);
    EXPECT_EQ(AttributeNumber(root, "b", 3), 3);
    EXPECT_EQ(ChildElementText(root, "c"), "");
    EXPECT_EQ(ChildElementText(root, "missing"), "");
    EXPECT_EQ(NodeText(XmlCursor()), "");
}

TEST(XmlValues, NodeTextJoinsTheTextOfAllDescendantsInOrder) {
    // The pieces are "a <b> ", "c" and "<d>"; the comment adds nothing, and CDATA is taken
    // literally.
    const XmlCursor root =
        LoadXmlDocument("<r><v>a &lt;b&gt; <i>c</i><![CDATA[<d>]]><!-- no --></v><e><f/></e></r>");
    EXPECT_EQ(ChildElementText(root, "v"), "a <b> c<d>");
    EXPECT_EQ(ChildElementText(root, "e"), "");
    // Entities the service escaped twice keep their second level for the
    // readers' own decoding.
    EXPECT_EQ(NodeText(LoadXmlDocument("<r>&amp;lt;</r>")), "&lt;");
}

} // namespace
} // namespace harvo

/*
 * Checks the conversions between UTF-8, Windows-1252 and Latin-1 with tables of byte strings.
 * Non-ASCII text is written as escapes, so the encoding of this source does not matter. The tables
 * fix what happens to a character the target cannot hold: a question mark in Windows-1252 and a
 * numeric reference in Latin-1. Malformed input turned into UTF-8 becomes U+FFFD.
 */
#include "storage/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace harvo {
namespace {

struct ConversionCase {
    std::string input;
    std::string expected;
};

TEST(CodePage, Utf8ToWindows1252MapsTheCodePageAndReplacesTheRest) {
    // A hex escape takes in every hex digit that follows, so "\xB3" and "d" have to be separate
    // literals. The text with a zero byte needs its explicit length, or the string would end at
    // "a".
    const ConversionCase cases[] = {
        {"", ""},
        {"Plain ASCII 123", "Plain ASCII 123"},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xE4\xF6\xFC\xDF"}, // German umlauts
        {"\xE2\x82\xAC", "\x80"},                                 // euro sign lies in 0x80
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},               // curly quotes
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "?\xF3"
         "d?"},                      // Polish letters outside it
        {"\xE4\xB8\xAD", "?"},       // one CJK character, one '?'
        {"\xF0\x9F\x98\x80!", "?!"}, // outside the BMP
        {"\xC2\x81", "\x81"},        // undefined byte kept
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWindows1252(c.input), c.expected) << c.input;
    }
}

TEST(CodePage, MalformedUtf8IsReplacedNeverPassedOn) {
    // The number of question marks depends on how far a sequence was valid. E2 82 is a proper
    // start of a three-byte character and counts once, while C0 can start nothing, so C0 and AF
    // are replaced one by one. A0 may not follow ED, which gives three.
    const ConversionCase cases[] = {
        {"\xFF", "?"},
        {"a\x80z", "a?z"},            // stray continuation byte
        {"\xC3", "?"},                // truncated at the end
        {"\xE2\x82z", "?z"},          // truncated sequence is one replacement
        {"\xC0\xAF", "??"},           // overlong slash
        {"\xED\xA0\x80", "???"},      // encoded surrogate
        {"\xF4\x90\x80\x80", "????"}, // beyond U+10FFFF
        {"ok\xC3\xA4\xFE\xC3\xA4", "ok\xE4?\xE4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWindows1252(c.input), c.expected) << c.input;
    }
}

TEST(CodePage, EveryWindows1252ByteSurvivesARoundTrip) {
    // All 256 values are covered, including zero and the bytes Windows-1252 leaves undefined, so
    // stored device text can be read and written back without loss.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = Windows1252ToUtf8(all);
    EXPECT_EQ(Utf8ToWindows1252(utf8), all);
    // The round trip would also pass if both directions shared the same wrong table; these fixed
    // values rule that out.
    EXPECT_EQ(Windows1252ToUtf8("\x80\xE4"), "\xE2\x82\xAC\xC3\xA4");
    EXPECT_EQ(Windows1252ToUtf8("\x81"), "\xC2\x81");
}

TEST(CodePage, Latin1WritesCharactersOutsideItAsReferences) {
    // Latin-1 ends at U+00FF, so U+0080 is still one byte, while the euro sign U+20AC is written
    // in decimal as 8364. Malformed input becomes a reference to U+FFFD, which is 65533, and a
    // truncated sequence gives just one.
    const ConversionCase cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xC3\xA4\xC3\xBF", "\xE4\xFF"},
        {"\xC2\x80", "\x80"},
        {"5\xE2\x82\xAC", "5&#8364;"},
        {"\xC5\x81"
         "\xC3\xB3",
         "&#321;\xF3"},
        {"\xF0\x9F\x98\x80", "&#128512;"},
        {"a\xFFz", "a&#65533;z"},
        {"\xE2\x82", "&#65533;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToLatin1(c.input), c.expected) << c.input;
    }
}

TEST(CodePage, DeviceTextIsUtf8BehindAByteOrderMarkAndWindows1252Otherwise) {
    // The same bytes read differently with and without the mark: C5 82 is one Polish letter behind
    // it, but two Windows-1252 characters in the last case. The mark itself is not part of the
    // result.
    const ConversionCase cases[] = {
        {"", ""},
        {"a=b\n", "a=b\n"},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBF"
         "a=B\xC5\x82\xC4\x85"
         "d\n",
         "a=B\xC5\x82\xC4\x85"
         "d\n"},
        // Only the first three bytes are a mark; a second one is text.
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
        // Malformed UTF-8 behind the mark is replaced, never passed on.
        {"\xEF\xBB\xBF"
         "a\xFFz\xE2\x82",
         "a\xEF\xBF\xBDz\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBB\xBF\xC0\xAF\xED\xA0\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Without the whole mark the bytes are Windows-1252, as every file the
        // handheld wrote.
        {"\xEF\xBB"
         "a",
         "\xC3\xAF\xC2\xBB"
         "a"},
        {"Gr\xF6\xDF"
         "e\x80",
         "Gr\xC3\xB6\xC3\x9F"
         "e\xE2\x82\xAC"},
        {"\xC5\x82", "\xC3\x85\xE2\x80\x9A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceTextToUtf8(c.input), c.expected) << c.input;
    }
    std::string longText = "\xEF\xBB\xBF";
    for (int i = 0; i < 20000; ++i) {
        // Each round adds four bytes and must come out as six: two for the letter, three for the
        // U+FFFD that replaces FF, and one for the x.
        longText += "\xC5\x82\xFFx";
    }
    EXPECT_EQ(DeviceTextToUtf8(longText).size(), 20000u * 6);
}

TEST(CodePage, OnlyTextsOfWindows1252CharactersFitIt) {
    struct Case {
        std::string text;
        bool fits;
    };
    // A plain question mark fits, so the answer cannot be found by looking for one in the
    // converted text. In the Czech word only the first letter is outside the code page; the other
    // accented letter is in it.
    const Case cases[] = {
        {"", true},
        {"Polski", true},
        {"Fran\xC3\xA7"
         "ais",
         true},
        {"Espa\xC3\xB1ol", true},
        {"5\xE2\x82\xAC", true},
        {"\xC4\x8C"
         "e\xC5\xA1tina",
         false},
        {"?", true},
        {"a\xFF", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitsWindows1252(c.text), c.fits) << c.text;
    }
}

TEST(CodePage, LongMixedTextsConvertWhole) {
    std::string utf8;
    std::string latin1;
    std::string windows1252;
    for (int i = 0; i < 20000; ++i) {
        // One round is 9 bytes of UTF-8 but 17 of Latin-1 and 4 of Windows-1252, so the output
        // both outgrows and falls short of the input over many repeats.
        utf8 += "x\xE2\x82\xAC\xE4\xB8\xAD\xC3\xA4";
        latin1 += "x&#8364;&#20013;\xE4";
        windows1252 += "x\x80?\xE4";
    }
    EXPECT_EQ(Utf8ToLatin1(utf8), latin1);
    EXPECT_EQ(Utf8ToWindows1252(utf8), windows1252);
    EXPECT_EQ(Windows1252ToUtf8(windows1252), Windows1252ToUtf8(Utf8ToWindows1252(utf8)));
    // One byte for the x, three for the euro sign and two for the umlaut.
    EXPECT_EQ(Windows1252ToUtf8("x\x80\xE4").size(), 6u);
}

} // namespace
} // namespace harvo

/*
 * Pins down the number, date and text conversions at their edges, such as clamping, rounding,
 * malformed UTF-8 and impossible dates. Most tests run a table of cases through one function. Two
 * of them change the locale or the time zone of the whole process; they take their results first,
 * restore the old state and only then assert, so that a failure cannot leak the change into later
 * tests.
 */
#include "storage/conversions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace harvo {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// The two results are kept apart because each width clamps on its own: 2147483648 fits 64 bits but
// becomes the largest 32-bit value.
struct NumberCase {
    std::string text;
    std::int64_t asInt64;
    std::int32_t asInt;
};

TEST(Conversions, TextToIntReadsALeadingSignedDecimalNumber) {
    // Reading stops without an error at the first character that does not belong to the number, so
    // "12ab34" gives 12. A text with no number gives 0, which a caller cannot tell from a real
    // zero. A sign counts only directly before a digit.
    const NumberCase cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"42", 42, 42},
        {"-17", -17, -17},
        {"+17", 17, 17},
        {" \t\r\n 8", 8, 8},
        {"12ab34", 12, 12},
        {"3.9", 3, 3},
        {"-", 0, 0},
        {"- 5", 0, 0},
        {"+-5", 0, 0},
        {"--5", 0, 0},
        {"007", 7, 7},  // a leading zero is decimal here, not octal
        {"0x1F", 0, 0}, // and there is no hexadecimal prefix
        {"\xC2\xA0"
         "5",
         0, 0}, // a no-break space is not leading white space
        {"9223372036854775807", kInt64Max, kInt32Max},
        {"-9223372036854775808", kInt64Min, kInt32Min},
        {"2147483648", 2147483648LL, kInt32Max},
        {"-2147483649", -2147483649LL, kInt32Min},
        {"99999999999999999999", kInt64Max, kInt32Max},
        {"-99999999999999999999", kInt64Min, kInt32Min},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToInt64(c.text), c.asInt64) << c.text;
        EXPECT_EQ(TextToInt(c.text), c.asInt) << c.text;
    }
}

TEST(Conversions, TextToIntReadsOnlyTheFirst31Characters) {
    // 40 digits: only "1234567890123456789012345678901" is read, which is out of
    // range and clamps; with leading blanks the cut moves the digits too.
    EXPECT_EQ(TextToInt64(std::string(40, '1')), kInt64Max);
    // The 7 is the 31st character here and is still read; one more blank in the next line pushes
    // it out and leaves 0.
    EXPECT_EQ(TextToInt64(std::string(30, ' ') + "7"), 7);
    EXPECT_EQ(TextToInt64(std::string(31, ' ') + "7"), 0);
    // With 29 zeros both digits lie within the 31 characters; with 30 zeros only the 4 does.
    EXPECT_EQ(TextToInt64(std::string(29, '0') + "42"), 42);
    EXPECT_EQ(TextToInt64(std::string(30, '0') + "42"), 4);
}

TEST(Conversions, TextToIntDoesNotTakeNonAsciiCharactersForDigits) {
    // U+0131 and U+0661 have the low bytes of "1" and "a"; neither is a digit.
    EXPECT_EQ(TextToInt("\xC4\xB1"), 0);
    // The foreign letter ends the number, so the 2 behind it is not reached. It is a literal of
    // its own because it would otherwise join the hex escape.
    EXPECT_EQ(TextToInt("5\xC4\xB1"
                        "2"),
              5);
    EXPECT_EQ(TextToInt64("\xEF\xBC\x93"), 0); // fullwidth digit three
}

TEST(Conversions, FormatDecimalWritesFixedNotationWithADot) {
    struct Case {
        double value;
        int decimals;
        std::string expected;
    };
    // Rounding works on the stored binary value, and an exact half goes to the even digit, so 1.5
    // and 2.5 both give 2. The value 1e21 is beyond 64-bit integers and must still be written out
    // in full. A negative number of decimals counts as zero.
    const Case cases[] = {
        {3, 2, "3.00"},
        {3, 0, "3"},
        {-1, 0, "-1"},
        {0.125, 2, "0.12"}, // exactly representable half: to even, as printf does
        {2.675, 2, "2.67"}, // 2.675 is stored just below the half
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {1234567.891, 1, "1234567.9"}, // no grouping
        {1e21, 0, "1000000000000000000000"},
        {7, -3, "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDecimal(c.value, c.decimals), c.expected)
            << c.value << " with " << c.decimals;
    }
}

TEST(Conversions, FormatIntegerKeepsIdsThatADoubleCannotHold) {
    // 2^53 + 1 is the first positive integer a double cannot hold. The cast below rounds it to the
    // even neighbour, so the two texts differ in their last digit: 993 against 992.
    const std::int64_t id = (std::int64_t{1} << 53) + 1;
    EXPECT_EQ(FormatInteger(id), "9007199254740993");
    EXPECT_EQ(FormatDecimal(static_cast<double>(id), 0), "9007199254740992");
    EXPECT_EQ(FormatInteger(-1), "-1");
    // The smallest value has no positive counterpart, so formatting it by negating it first would
    // overflow.
    EXPECT_EQ(FormatInteger(kInt64Min), "-9223372036854775808");
}

TEST(Conversions, NumbersIgnoreAGermanProcessLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string saved = old ? old : "C";
    // German writes a decimal comma and groups with dots. Code that followed the locale would
    // write "1234,50" and could read "1.234" as 1234.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    }
    std::locale previous;
    // The C library and the C++ library look the locale up separately, and std::locale throws when
    // it has none by that name. GTEST_SKIP returns from the test, so the C locale is restored
    // before it.
    try {
        previous = std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "the C++ de_DE.UTF-8 locale is not available";
    }
    const std::string formatted = FormatDecimal(1234.5, 2);
    const std::int64_t read = TextToInt64("1.234");
    // Setting a named global C++ locale also sets the C locale, so the saved C locale has to be
    // put back last.
    std::locale::global(previous);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(formatted, "1234.50");
    EXPECT_EQ(read, 1);
}

// localtime_r fills a struct of the caller's instead of the shared one localtime returns, so two
// results can be used side by side.
std::tm LocalFields(std::time_t time) {
    std::tm fields{};
    localtime_r(&time, &fields);
    return fields;
}

TEST(Conversions, ParseCompactDateGivesLocalMidnightOfThatDay) {
    const std::optional<std::time_t> date = ParseCompactDate("20090507");
    ASSERT_TRUE(date.has_value());
    // The fields are read in the same local zone the parser used, so the test holds wherever it
    // runs. The year and month need the offsets of std::tm added back.
    const std::tm fields = LocalFields(*date);
    EXPECT_EQ(fields.tm_year + 1900, 2009);
    EXPECT_EQ(fields.tm_mon + 1, 5);
    EXPECT_EQ(fields.tm_mday, 7);
    EXPECT_EQ(fields.tm_hour, 0);
    EXPECT_EQ(fields.tm_min, 0);
    EXPECT_EQ(fields.tm_sec, 0);

    const std::optional<std::time_t> leapDay = ParseCompactDate("20080229");
    ASSERT_TRUE(leapDay.has_value());
    EXPECT_EQ(LocalFields(*leapDay).tm_mday, 29);
}

TEST(Conversions, ParseCompactDateTakesDaylightSavingTimeFromTheTimeZone) {
    // Without the zone data the C library would treat the name as UTC, and the expected values
    // below would not match.
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Amsterdam")) {
        GTEST_SKIP() << "no time zone data";
    }
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "Europe/Amsterdam", 1);
    // Makes the C library read the changed TZ; the same call is needed again after the old value
    // is back.
    tzset();
    const std::optional<std::time_t> summer = ParseCompactDate("20090507");
    const std::optional<std::time_t> winter = ParseCompactDate("20090106");
    if (saved) {
        setenv("TZ", saved->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    ASSERT_TRUE(summer && winter);
    // Midnight in Amsterdam is two hours ahead of UTC in May and one hour in January, so a parser
    // with one fixed offset would miss one of the two values.
    EXPECT_EQ(*summer, 1241647200); // 2009-05-06 22:00 UTC, summer time
    EXPECT_EQ(*winter, 1231196400); // 2009-01-05 23:00 UTC, standard time
}

TEST(Conversions, ParseCompactDateGivesNoneForAnotherLength) {
    // A wrong length gives an empty result, while eight characters that name no date throw
    // InvalidDate. These texts have 0, 7, 9 and 10 characters.
    for (const char* text : {"", "2009057", "200905070", "2009-05-07"}) {
        EXPECT_FALSE(ParseCompactDate(text).has_value()) << text;
    }
    // Eight characters, not eight bytes: "ä" is two bytes but one character.
    EXPECT_THROW(ParseCompactDate("2009050\xC3\xA4"), InvalidDate);
    // Six digits and a two-byte letter make eight bytes but only seven characters, so this counts
    // as a wrong length.
    EXPECT_FALSE(ParseCompactDate("200905\xC3\xA4").has_value());
}

TEST(Conversions, ParseCompactDateRejectsTextsThatNameNoDate) {
    // The first text names a real day and is refused for its year. The others have a zero year, a
    // month or day out of range, or letters. 20090230 must not slide to 2 March, as mktime alone
    // would turn it.
    for (const char* text : {"18991231", "00000101", "20091301", "20090001", "20090100", "20090132",
                             "20090230", "20070229", "2009ab07", "abcdefgh"}) {
        EXPECT_THROW(ParseCompactDate(text), InvalidDate) << text;
    }
}

TEST(Conversions, KeepLettersAndDigitsKeepsOnlyAsciiLettersAndDigits) {
    // Characters that do not qualify are dropped and not replaced, so the remaining ones close up.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AB12cd", "AB12cd"},
        {" 12-34_56 ", "123456"},
        {"\tX\r\n", "X"},
        {"\xC3\x84"
         "1",
         "1"}, // "Ä" goes whole, not as a stray byte
        {"\xC5\x81"
         "2",
         "2"}, // "Ł" has the low byte of "A" and still goes
        {"\xFF"
         "3",
         "3"}, // a malformed byte goes too
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(KeepLettersAndDigits(input), expected) << input;
    }
}

TEST(Conversions, CleanIntegerInputRemovesTheFirstKindOfOffendingCharacter) {
    struct Case {
        std::string input;
        MinusSign minus;
        std::string expected;
    };
    // One call removes every occurrence of only the first offending character: "1a2b3a" loses both
    // a's and keeps the b. When a minus sign is allowed, the one in front stays and the later ones
    // go, so "-1-2-" becomes "-12". In "a-1" the letter goes, which leaves the minus in front.
    const Case cases[] = {
        {"", MinusSign::NotAllowed, ""},
        {"123", MinusSign::NotAllowed, "123"},
        {"-", MinusSign::NotAllowed, ""},
        {"-", MinusSign::Allowed, "-"},
        {"-12", MinusSign::Allowed, "-12"},
        {"-1-2-", MinusSign::NotAllowed, "12"},
        {"-1-2-", MinusSign::Allowed, "-12"},
        {"1-2-3", MinusSign::Allowed, "123"},
        {"--", MinusSign::Allowed, "-"},
        {"1a2b3a", MinusSign::NotAllowed, "12b3"},
        {"12b3", MinusSign::NotAllowed, "123"},
        {"1 2 3", MinusSign::NotAllowed, "123"},
        {"a-1", MinusSign::Allowed, "-1"},
        {"1a-", MinusSign::NotAllowed, "1-"}, // the letter comes first
        {"1.5", MinusSign::NotAllowed, "15"},
        {"1\xC3\xA4"
         "2\xC3\xA4",
         MinusSign::NotAllowed, "12"},                             // "ä" goes whole
        {"1\xC3\xA4\xC3\xB6", MinusSign::NotAllowed, "1\xC3\xB6"}, // only "ä", "ö" stays
        {"1\xC4\xB0", MinusSign::NotAllowed, "1"},                 // low byte "0" is not a digit
        {"\xA4"
         "1\xC3\xA4",
         MinusSign::NotAllowed, "1\xC3\xA4"}, // stray byte only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanIntegerInput(c.input, c.minus), c.expected) << c.input;
    }
}

TEST(Conversions, CleanIntegerInputCalledPerKeystrokeEndsWithDigitsOnly) {
    std::string text = "x1y2x3y";
    // The x comes first, so this call removes both x's and leaves the y's to the next one. Text
    // that is already clean comes back unchanged.
    text = CleanIntegerInput(text, MinusSign::NotAllowed);
    EXPECT_EQ(text, "1y23y");
    text = CleanIntegerInput(text, MinusSign::NotAllowed);
    EXPECT_EQ(text, "123");
    EXPECT_EQ(CleanIntegerInput(text, MinusSign::NotAllowed), "123");
}

TEST(Conversions, NarrowTextCutsTo255CharactersTheCodePageCanHold) {
    EXPECT_EQ(NarrowText(""), "");
    EXPECT_EQ(NarrowText("disk full"), "disk full");
    // "é" and "€" exist in Windows-1252; "Ω" does not.
    EXPECT_EQ(NarrowText("caf\xC3\xA9 5\xE2\x82\xAC \xCE\xA9"), "caf\xC3\xA9 5\xE2\x82\xAC ?");

    // The accented letter is character 255 but takes bytes 255 and 256. The limit counts
    // characters, so the letter stays whole and only "bc" is cut.
    const std::string longText = std::string(254, 'a') + "\xC3\xA9" + "bc";
    EXPECT_EQ(NarrowText(longText), std::string(254, 'a') + "\xC3\xA9");
    EXPECT_EQ(NarrowText(std::string(300, 'z')), std::string(255, 'z'));
}

} // namespace
} // namespace harvo

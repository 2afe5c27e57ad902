/*
 * Checks the text that NetworkErrorMessage makes from an error number, a language table and an
 * optional last response of the server. A number leads to a table text, to a fixed English
 * sentence or to a general fallback, and the larger numbers are printed before it. The table is
 * built in memory, so the expected texts show which key was looked up.
 */
#include "transport/network_error_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "storage/translation_table.h"

namespace harvo {
namespace {

// A table that shows each key in brackets, so expected texts name their keys.
TranslationTable BracketTable(std::initializer_list<const char*> keys) {
    TranslationTable table;
    for (const char* key : keys) {
        // "msgTimeOut" is stored with the text "[msgTimeOut]", so 12002 has to give "12002:
        // [msgTimeOut]".
        table.append({key, std::string("[") + key + "]"});
    }
    return table;
}

TEST(NetworkErrorMessage, EveryKnownNumberShowsItsTextAndPlatformNumbersComeFirst) {
    // Holds the keys that the expected texts below show in brackets; a new row with another key
    // needs that key here too.
    const TranslationTable table = BracketTable({
        "msgErrInt20",    "msgErrInt60",         "msgErrZEVInt20",        "msgIntError12001",
        "msgTimeOut",     "msgIntErr12003",      "msgInternalErr",        "msgURLInvalid",
        "msgIntErr12006", "msgServerNameInv",    "msgIntErr12008",        "msgIntErr12010_1",
        "msgIntErr12011", "msgIntErr12012",      "msgIntErr12013",        "msgIntErr12014",
        "msgIntErr12015", "msgIntErr12016",      "msgIntErr12017",        "msgIntErr12018",
        "msgIntErr12019", "msgIntErr12029",      "msgIntErrConectionEnd", "msgIntErr12031",
        "msgIntErr12163", "msgErrIntNotDefined",
    });
    struct Case {
        std::uint32_t number;
        std::string expected;
    };
    // In these rows 0 gives an empty text, and 106, 108, 126 and 10060 give a text without the
    // number, while 12000 and above are printed first. Some numbers share a key: 12009 and 12010
    // both use msgIntErr12010_1, and 12010 adds an English sentence without a space. The last four
    // rows have no text of their own and fall back to msgErrIntNotDefined. 4294967295 is the
    // largest 32-bit value and must print unsigned, not as -1.
    const Case cases[] = {
        {0, ""},
        {106, "[msgErrInt20]"},
        {108, "[msgErrInt60]"},
        {126, "[msgErrZEVInt20]"},
        {12001, "12001: [msgIntError12001]"},
        {12002, "12002: [msgTimeOut]"},
        {12003, "12003: [msgIntErr12003]"},
        {12004, "12004: [msgInternalErr]"},
        {12005, "12005: [msgURLInvalid]"},
        {12006, "12006: [msgIntErr12006]"},
        {12007, "12007: [msgServerNameInv]"},
        {12008, "12008: [msgIntErr12008]"},
        {12009, "12009: [msgIntErr12010_1]"},
        {12010, "12010: [msgIntErr12010_1]InternetSetOption is incorrect for the type of option "
                "specified."},
        {12011, "12011: [msgIntErr12011]"},
        {12012, "12012: [msgIntErr12012]"},
        {12013, "12013: [msgIntErr12013]"},
        {12014, "12014: [msgIntErr12014]"},
        {12015, "12015: [msgIntErr12015]"},
        {12016, "12016: [msgIntErr12016]"},
        {12017, "12017: [msgIntErr12017]"},
        {12018, "12018: [msgIntErr12018]"},
        {12019, "12019: [msgIntErr12019]"},
        {12020, "12020: Request can not be made via a proxy."},
        {12021, "12021: Required registry value could not be located."},
        {12022, "12022: Required registry value was located but is an incorrect type or has an "
                "invalid value."},
        {12023, "12023: Direct network access cannot be made at this time."},
        {12024, "12024: Asynchronous request could not be made because a zero\n context value "
                "was supplied."},
        {12025, "12025: Asynchronous request could not be made because a \n callback function "
                "has not been set."},
        {12026, "12026: Required operation could not be completed because\n one or more "
                "requests are pending."},
        {12027, "12027: [msgIntErr12019]"},
        {12028, "12028: Requested item could not be located."},
        {12029, "12029: [msgIntErr12029]"},
        {12030, "12030: [msgIntErrConectionEnd]"},
        {12031, "12031: [msgIntErr12031]"},
        {12036, "12036: Request failed because the handle already exists."},
        {12037, "12037: SSL certificate date that was received from the server is bad. The "
                "certificate is expired."},
        {12152, "12152: The server response could not be parsed."},
        {12156, "12156: The redirection failed because either the scheme changed (for example, "
                "HTTP to FTP)or all attempts made to redirect failed (default is five "
                "attempts)."},
        {12163, "12163: [msgIntErr12163]"},
        {12040, "12040: [msgErrIntNotDefined]"},
        {12000, "12000: [msgErrIntNotDefined]"},
        {10060, "[msgErrIntNotDefined]"},
        {4294967295u, "4294967295: [msgErrIntNotDefined]"},
    };
    for (const Case& c : cases) {
        // Streaming the number names the row that failed, and EXPECT lets the remaining rows run.
        EXPECT_EQ(NetworkErrorMessage(c.number, table), c.expected) << c.number;
    }
}

// For 12003 a given response takes the place of the table text: "550 denied" gives "12003:
// Extended error 550 denied". Without the third argument the table text returns.
TEST(NetworkErrorMessage, ExtendedErrorShowsTheServersLastResponseWhenThereIsOne) {
    const TranslationTable table = BracketTable({"msgIntErr12003"});
    EXPECT_EQ(NetworkErrorMessage(12003, table, "550 denied"), "12003: Extended error 550 denied");
    EXPECT_EQ(NetworkErrorMessage(12003, table), "12003: [msgIntErr12003]");
}

} // namespace
} // namespace harvo

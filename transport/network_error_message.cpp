/*
 * Turns the error number of a failed exchange into one line for the operator. The number is looked
 * up in a fixed table whose entries name a translation label, a fixed English text or both, and a
 * number from 12000 up is then put in front of the text. Nothing is kept between calls: the result
 * depends on the number, the translation table passed in and the server's last response text.
 */
#include "transport/network_error_message.h"

#include <charconv>

#include "storage/translation_table.h"

namespace harvo {
namespace {

// One known number: the label key of its text, then fixed text that follows
// the translation (or stands alone when there is no key).
struct KnownError {
    std::uint32_t number;
    // Empty when the number has no label; TextOf then skips the translation and shows the fixed
    // text alone.
    std::string_view key;
    std::string_view text;
};

// Searched from the top and the first match wins, so a second entry for the same number would
// never be reached. The order is otherwise free, and numbers may share a label.
constexpr KnownError kKnownErrors[] = {
    {106, "msgErrInt20", ""},
    {108, "msgErrInt60", ""},
    {126, "msgErrZEVInt20", ""},
    {12001, "msgIntError12001", ""},
    {12002, "msgTimeOut", ""},
    {12003, "msgIntErr12003", ""},
    {12004, "msgInternalErr", ""},
    {12005, "msgURLInvalid", ""},
    {12006, "msgIntErr12006", ""},
    {12007, "msgServerNameInv", ""},
    {12008, "msgIntErr12008", ""},
    {12009, "msgIntErr12010_1", ""},
    {12010, "msgIntErr12010_1", "InternetSetOption is incorrect for the type of option specified."},
    {12011, "msgIntErr12011", ""},
    {12012, "msgIntErr12012", ""},
    {12013, "msgIntErr12013", ""},
    {12014, "msgIntErr12014", ""},
    {12015, "msgIntErr12015", ""},
    {12016, "msgIntErr12016", ""},
    {12017, "msgIntErr12017", ""},
    {12018, "msgIntErr12018", ""},
    {12019, "msgIntErr12019", ""},
    {12020, "", "Request can not be made via a proxy."},
    {12021, "", "Required registry value could not be located."},
    {12022, "",
     "Required registry value was located but is an incorrect type or has an invalid value."},
    {12023, "", "Direct network access cannot be made at this time."},
    {12024, "",
     "Asynchronous request could not be made because a zero\n context value was supplied."},
    {12025, "",
     "Asynchronous request could not be made because a \n callback function has not been set."},
    {12026, "",
     "Required operation could not be completed because\n one or more requests are pending."},
    {12027, "msgIntErr12019", ""},
    {12028, "", "Requested item could not be located."},
    {12029, "msgIntErr12029", ""},
    {12030, "msgIntErrConectionEnd", ""},
    {12031, "msgIntErr12031", ""},
    {12036, "", "Request failed because the handle already exists."},
    {12037, "",
     "SSL certificate date that was received from the server is bad. The certificate is expired."},
    {12152, "", "The server response could not be parsed."},
    {12156, "",
     "The redirection failed because either the scheme changed (for example, HTTP to FTP)"
     "or all attempts made to redirect failed (default is five attempts)."},
    {12163, "msgIntErr12163", ""},
};

constexpr std::uint32_t kExtendedError = 12003;
constexpr std::uint32_t kFirstPlatformNumber = 12000;

std::string TextOf(std::uint32_t number, const TranslationTable& table,
                   std::string_view lastResponseInfo) {
    // Must come before the table search, which has its own entry for 12003: that entry serves only
    // when the server's text is empty.
    if (number == kExtendedError && !lastResponseInfo.empty()) {
        std::string text = "Extended error ";
        text += lastResponseInfo;
        return text;
    }
    for (const KnownError& known : kKnownErrors) {
        if (known.number != number) {
            continue;
        }
        std::string text = known.key.empty() ? std::string() : Translate(table, known.key);
        text += known.text;
        return text;
    }
    // Reached only when no entry matches, so 12999 ends up as "12999: " and this text, while 500
    // shows the text alone.
    return Translate(table, "msgErrIntNotDefined");
}

} // namespace

std::string NetworkErrorMessage(std::uint32_t number, const TranslationTable& table,
                                std::string_view lastResponseInfo) {
    if (number == 0) {
        return {};
    }
    std::string message;
    if (number >= kFirstPlatformNumber) {
        // A 32-bit number has at most ten digits, so the conversion cannot run out of room; it
        // writes no terminating zero, hence the append up to its end pointer.
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        message.append(digits, end);
        message += ": ";
    }
    message += TextOf(number, table, lastResponseInfo);
    return message;
}

} // namespace harvo

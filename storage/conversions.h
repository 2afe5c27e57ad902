#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace harvo {

// The conversions every part of the program shares, so that numbers read from
// answers, typed by the operator and written into requests behave alike
// everywhere. None of them looks at the process locale: the GUI sets it from the
// environment, and a German locale must not turn a dot into a comma on the wire.

// Reads a signed decimal number from at most the first 31 characters: optional
// leading white space, an optional sign, then digits up to the first character
// that is not an ASCII digit. No digits read as 0. A value outside the result's
// range is clamped to its nearest end, as strtol does.
std::int32_t TextToInt(std::string_view text);
std::int64_t TextToInt64(std::string_view text);

// Fixed notation with `decimals` fraction digits (a negative count counts as 0),
// a dot as the decimal point, no grouping. With 0 decimals there is no point.
// A whole number converted to double loses digits above 2^53; FormatInteger
// writes any 64-bit value exactly.
std::string FormatDecimal(double value, int decimals);
std::string FormatInteger(std::int64_t value);

// Raised by ParseCompactDate for a text of the right length that names no date.
class InvalidDate final : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// "YYYYMMDD" (exactly 8 characters) to that day at 00:00:00 local time, with
// daylight saving time decided by the time zone data. Any other length gives
// none. A year before 1900, a month outside 1 to 12, a day the month does not
// have, or a date the calendar conversion cannot represent throws InvalidDate.
std::optional<std::time_t> ParseCompactDate(std::string_view text);

// Keeps only the ASCII digits and letters of a scanned code, in order.
std::string KeepLettersAndDigits(std::string_view text);

enum class MinusSign { Allowed, NotAllowed };

// Cleans a quantity field after each change by removing the first kind of
// offending character it finds, and nothing else:
// - a minus sign in first place, when minus signs are not allowed: every minus
//   sign goes;
// - a minus sign in a later place: every minus sign after the first character
//   goes;
// - any other character that is not an ASCII digit: every occurrence of it goes.
// A text with nothing to remove comes back unchanged.
std::string CleanIntegerInput(std::string_view text, MinusSign minusSign);

// Cuts a text to its first 255 characters and replaces every character the
// device's 8-bit code page (Windows-1252) cannot hold by '?', so an error text
// goes into the activity log exactly as it will read back.
std::string NarrowText(std::string_view text);

} // namespace harvo

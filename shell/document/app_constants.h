#pragma once

#include <string_view>

// Constants every part of the client shares. The three long texts are the
// messages the server puts into an answer's "Message" element; the service
// call compares them byte for byte, so they must not be corrected (note the
// missing blank after "message." in strErrNoConnection).
namespace harvo::AppConstants {

// The device screen is 240 by 320 pixels with a 26-pixel menu bar at the
// bottom; every screen's bottom button bar starts at nContentHeight.
inline constexpr int nScreenWidth = 240;
inline constexpr int nScreenHeight = 320;
inline constexpr int nMenuHeight = 26;
inline constexpr int nContentHeight = nScreenHeight - 58 - nMenuHeight - 15;
static_assert(nContentHeight == 221);

inline constexpr std::string_view strErrInvalidUser =
    "Not able to create normal return message. Invalid user, check log files.";
inline constexpr std::string_view strErrNoConnection =
    "Not able to create normal return message.Connection is not possible, check if Corvane "
    "server is down and log files.";
inline constexpr std::string_view strErrPossiblyDown =
    "Not able to create normal return message. Possible Corvane server down, check log files.";

inline constexpr std::string_view strError = "Error";
inline constexpr std::string_view strOK = "OK";
inline constexpr std::string_view strNotOK = "NOT_OK";

// Status codes of answers; "30" on a pick line answer means the list is done.
inline constexpr std::string_view strStatus10 = "10";
inline constexpr std::string_view strStatus20 = "20";
inline constexpr std::string_view strStatus30 = "30";

// Marks a code (area, scanned location) as not chosen.
inline constexpr std::string_view strMinusOne = "-1";

// Shown in the about box and the start screen, sent in every service header.
inline constexpr std::string_view strVersion = "2.03";

} // namespace harvo::AppConstants

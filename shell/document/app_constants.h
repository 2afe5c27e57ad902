#pragma once

#include <string_view>

#include "wire/service_constants.h"

// Constants every part of the client shares. Values the server must send or
// read byte for byte live in wire/service_constants.h; the names here that
// stand for one of them refer to it.
namespace harvo::AppConstants {

// The device screen is 240 by 320 pixels with a 26-pixel menu bar at the
// bottom; every screen's bottom button bar starts at nContentHeight.
inline constexpr int nScreenWidth = 240;
inline constexpr int nScreenHeight = 320;
inline constexpr int nMenuHeight = 26;
inline constexpr int nContentHeight = nScreenHeight - 58 - nMenuHeight - 15;
static_assert(nContentHeight == 221);

// The service's messages the service call tells apart.
inline constexpr std::string_view strErrInvalidUser = wire::kInvalidUserMessage;
inline constexpr std::string_view strErrNoConnection = wire::kNoConnectionMessage;
inline constexpr std::string_view strErrPossiblyDown = wire::kServerDownMessage;

// The code of an answer whose message is shown as it stands.
inline constexpr std::string_view strError = wire::kErrorCode;
// What a unique item look-up returns when the service accepted the item.
inline constexpr std::string_view strOK = "OK";

// Marks a code (area, scanned location) as not chosen.
inline constexpr std::string_view strMinusOne = "-1";

// The application's version: shown in the about box and the start screen,
// printed for --version and sent in every service header.
inline constexpr std::string_view strVersion = wire::kApplicationVersion;

} // namespace harvo::AppConstants

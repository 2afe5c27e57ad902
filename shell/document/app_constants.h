#pragma once

#include <string_view>

// Constants every part of the client shares. Values the server must send or
// read byte for byte are not here: they live in wire/service_constants.h.
namespace harvo::AppConstants {

// The device screen is 240 by 320 pixels with a 26-pixel menu bar at the
// bottom; every screen's bottom button bar starts at nContentHeight.
inline constexpr int nScreenWidth = 240;
inline constexpr int nScreenHeight = 320;
inline constexpr int nMenuHeight = 26;
inline constexpr int nContentHeight = nScreenHeight - 58 - nMenuHeight - 15;
static_assert(nContentHeight == 221);

// What a unique item look-up returns when the service accepted the item.
inline constexpr std::string_view strOK = "OK";

// Marks a code (area, scanned location) as not chosen.
inline constexpr std::string_view strMinusOne = "-1";

} // namespace harvo::AppConstants

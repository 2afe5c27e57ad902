#pragma once

#include <cstddef>
#include <string_view>

#include <QString>

namespace harvo {

// Most characters a label, button or list entry of the 240 x 320 screen can
// show: a label of the whole screen in the smallest font holds fewer.
inline constexpr std::size_t kMaxShownCharacters = 1024;

// A text from an answer as a label shows it: cut after kMaxShownCharacters
// characters before it is converted, so a huge value from the server never
// reaches the text layout whole.
QString ShownText(std::string_view utf8);

} // namespace harvo

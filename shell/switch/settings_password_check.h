#pragma once

#include <string_view>

#include "shell/switch/screen_switch.h"

namespace harvo {

// The installation's check of a typed settings password: the hash file of
// the running program (SettingsPassword), read at every attempt, so a password
// set meanwhile applies at once and a damaged file is told apart.
PasswordVerdict CheckSettingsPassword(std::string_view typed);

} // namespace harvo

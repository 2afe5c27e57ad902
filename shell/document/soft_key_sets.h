#pragma once

#include <array>
#include <vector>

#include "shell/document/screen_number.h"
#include "shell/document/soft_key_item.h"

namespace harvo {

// The Action-menu items of every screen, indexed by screen number. Sets 0 to 4
// carry navigation commands for the screen switch; sets 5 to 9 carry the ids
// of the screen's own bottom buttons, so an item acts exactly like its button.
using SoftKeySets = std::array<std::vector<SoftKeyItem>, kScreenCount>;

// Every set as the client starts with it, every item enabled.
SoftKeySets DefaultSoftKeySets();

} // namespace harvo

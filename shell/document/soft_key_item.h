#pragma once

#include <string_view>

namespace harvo {

// One Action-menu item of a screen. The label is a translation key, looked up
// each time the menu is built, so a language change shows on the next build.
struct SoftKeyItem {
    unsigned commandId = 0;
    int stringResourceId = 0;
    std::string_view labelKey;
    bool enabled = true;
};

} // namespace harvo

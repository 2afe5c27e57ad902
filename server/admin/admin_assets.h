#pragma once

#include <string_view>

namespace harvo::server {

// The style sheet and script of the supervisor's page, served from the binary
// so the page needs nothing from outside.
struct AdminAssets {
    static std::string_view Css();
    static std::string_view Script();
};

} // namespace harvo::server

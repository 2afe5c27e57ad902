#pragma once

#include <cstdint>

namespace harvo {

// Result of the envelope and exchange steps. The failure value is the
// platform's generic failure code, which the activity log and older tools
// know.
enum class Status : std::uint32_t {
    Ok = 0,
    Fail = 0x80004005,
};

} // namespace harvo

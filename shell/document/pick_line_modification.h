#pragma once

#include <cstdint>
#include <string>

namespace harvo {

// A modification to make on the picked product.
struct PickLineModification {
    std::int64_t WOLID = 0;
    // Read as a 32-bit number and kept with the upper half zero, so "-1"
    // becomes 4294967295; nothing computes with it.
    std::int64_t MS = 0;
    std::string MC; // modification code, shown
    std::string MD; // modification description, shown
};

} // namespace harvo

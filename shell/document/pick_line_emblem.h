#pragma once

#include <cstdint>
#include <string>

namespace harvo {

// An emblem to put on the picked product.
struct PickLineEmblem {
    std::int64_t WOLID = 0;
    std::string EC; // emblem code, shown
    std::string ED; // emblem description, shown
};

} // namespace harvo

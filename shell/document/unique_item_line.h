#pragma once

#include <cstdint>

namespace harvo {

// One unique item the server accepted for the running count or move.
struct UniqueItemLine {
    std::int64_t UID = 0; // the server's identifier, sent by correction and move
    std::int64_t UCD = 0; // the item's code as a number, for the duplicate check
};

} // namespace harvo

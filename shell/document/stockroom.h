#pragma once

#include <cstdint>
#include <string>

namespace harvo {

// One stockroom of the plant.
struct Stockroom {
    std::int64_t SRIDS = 0; // sent later as Stockroom_ID
    std::string SRC;        // stockroom code
    std::string PDD;        // display text in the stockroom list
    std::int32_t PLPA = 0;  // not 0: the stockroom has areas
};

} // namespace harvo

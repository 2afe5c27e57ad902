#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace harvo {

// The location a scanned location code names. Only SLID is used afterwards:
// it becomes the current location or, in target mode, the move's target.
struct StockroomLocation {
    std::int64_t SLID = 0;
    std::string AC;
    std::string RC;
    std::string LC;
    std::int32_t PS = 0;
    // A date of the location at local midnight; none when the answer's day,
    // month and year do not join to eight characters.
    std::optional<std::time_t> DLIV;
};

} // namespace harvo

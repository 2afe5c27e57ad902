#pragma once

#include <cstdint>
#include <string>

namespace harvo {

// The plant the device belongs to, as the settings answer gives it.
struct Plant {
    std::int64_t PID = 0;
    std::string PN;  // plant name, shown on the start screen
    std::string S;   // street
    std::string C;   // city
    std::string ZIP; // postal code
    std::string ST;  // state
};

} // namespace harvo

#pragma once

#include <cstdint>
#include <string>

namespace harvo {

// The line the server hands out for counting at the current location.
struct CountLine {
    std::int64_t SRG = 0; // stock reservation per grade, sent by the stock count
    std::string SLUI;
    std::string AC;
    std::string RC;
    std::string LC;
    std::string PC;
    std::string PCD;
    std::string SC;
    std::string SCD;
    std::string GC;
    std::string GD;
    std::int64_t CNO = 0;
    std::string CAN;
    std::int32_t QUN = 0;
    std::int32_t QUM = 0;
    std::int32_t QNU = 0;
    std::int32_t QTE = 0; // expected quantity: a different count asks for the unique items
    std::int32_t QTC = 0;
};

} // namespace harvo

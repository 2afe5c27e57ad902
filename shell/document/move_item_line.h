#pragma once

#include <cstdint>
#include <string>

namespace harvo {

// One stocked item at the source location of a move.
struct MoveItemLine {
    std::int64_t SRG = 0; // becomes the reservation of the move when chosen
    std::string PC;
    std::string PCD;
    std::string SC;
    std::string SCD;
    std::string GC;
    std::string GD;
    std::int64_t CNO = 0;
    std::string CAN;
    std::string CUO;
    std::int32_t QUN = 0; // unique items; with QUM decides whether any can move
    std::int32_t QUM = 0;
    std::int32_t QNU = 0; // non-unique quantity; above 0 leads to the quantity entry
    std::int32_t QUC = 0;
};

} // namespace harvo

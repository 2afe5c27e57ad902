#pragma once

#include <string>
#include <vector>

#include "shell/document/move_item_line.h"

namespace harvo {

// What lies at the source location of a move.
struct StockedItems {
    std::string AreaCode;
    std::string RowCode;
    std::string LocationCode;
    std::string StockroomLocationUnique_ID;
    std::vector<MoveItemLine> MoveItemLines;
};

} // namespace harvo

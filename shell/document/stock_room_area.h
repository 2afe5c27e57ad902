#pragma once

#include <cstdint>
#include <string>

namespace harvo {

// One area; SRIDS names the stockroom it belongs to.
struct StockRoomArea {
    std::int64_t SRIDS = 0;
    std::string SRC;
    std::string ARCD; // area code, sent later as AreaCode
};

} // namespace harvo

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/document/plant.h"
#include "shell/document/stock_room_area.h"
#include "shell/document/stockroom.h"

namespace harvo {

// What the device needs before any work: its identifier, its plant, the
// plant's stockrooms and areas. Refilled in place by every settings answer.
struct Settings {
    std::int16_t USLA = 0;                 // area use: 0 hides the area selection
    std::int64_t SRID = 0;                 // the device's default stockroom
    std::string AREA;                      // the device's default area of SRID
    std::int64_t MDID = 0;                 // the device's identifier at the server
    std::unique_ptr<::harvo::Plant> Plant; // none until an answer reached the plant
    std::vector<Stockroom> Stockrooms;
    std::vector<StockRoomArea> StockRoomAreas;
};

} // namespace harvo

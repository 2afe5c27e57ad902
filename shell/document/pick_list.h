#pragma once

#include <cstdint>
#include <string>

namespace harvo {

// The pick list the device works on in the chosen stockroom and area.
struct PickList {
    std::int64_t PLID = 0; // sent as PickList_ID
    std::int64_t PLNR = 0; // pick list number, shown
    std::int32_t QLM = 0;  // locations in total
    std::int32_t QPM = 0;  // products in total
    std::int32_t QL = 0;   // locations still to do
    std::int32_t QP = 0;   // products still to do
    std::int32_t QPL = 0;  // read, used nowhere
    std::string SC;        // status code, read, used nowhere
};

} // namespace harvo

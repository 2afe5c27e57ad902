#pragma once

#include <vector>

#include "shell/document/unique_item_line.h"

namespace harvo {

// The unique items accepted so far, in the order they were scanned.
struct UniqueItemList {
    std::vector<UniqueItemLine> UniqueItemLines;
};

} // namespace harvo

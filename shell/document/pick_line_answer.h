#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/document/pick_line.h"

namespace harvo {

// The latest pick line answer: the line to work on and the list's status.
struct PickLineAnswer {
    std::int64_t PickList_ID = 0;
    // None after the switch leaves the confirm picking screen, so the next
    // answer starts a fresh line and no stale line is confirmed.
    std::unique_ptr<::harvo::PickLine> PickLine;
    std::string StatusCode; // wire::kPickListFinished: the pick list is finished
};

} // namespace harvo

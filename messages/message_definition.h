#pragma once

#include <string_view>

#include "wire/service_constants.h"

namespace harvo {

// What tells one service message from another apart from its body and its
// reading: the header values and root elements it shares with the server and
// the log files a technician finds on the device.
struct MessageDefinition {
    const wire::ServiceFunction* function = nullptr;
    // Device paths in the main memory's log folder, whatever the storage
    // location: the logs of the last exchange of each message are always found
    // in the same place.
    std::string_view requestLog;
    std::string_view responseLog;
};

} // namespace harvo

#pragma once

#include <string>
#include <string_view>

namespace harvo {

// The look-up of one scanned unique item code, which the scan unique items
// screen runs itself: unlike the messages run by kind it answers a status
// text, "OK" or the error text the operator has already been shown. The
// service message runner offers it beside RunServiceMessage, so the screen
// finds it on the frame's runner. It never shows anything itself beyond what
// the service call shows, and never touches the busy cursor: the screen does.
class IUniqueItemLookup {
public:
    virtual ~IUniqueItemLookup() = default;
    virtual std::string CallForItem(std::string_view version, const std::string& webPath,
                                    std::string_view scannedCode) = 0;
};

} // namespace harvo

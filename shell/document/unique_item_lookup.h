#pragma once

#include <string>
#include <string_view>

namespace harvo {

// What the look-up of one scanned unique item code came to.
enum class UniqueItemVerdict {
    // The service accepted the item; it is appended to the accepted items.
    Accepted,
    // The service answered and refused the item (its reason was shown).
    Refused,
    // No answer of the service about the item: the network, the service or
    // the device failed (the operator was shown why). Nothing is known of
    // the item, so nothing may be concluded from it.
    Failed,
};

// The look-up of one scanned unique item code, which the scan unique items
// screen runs itself: unlike the messages run by kind it tells a refusal
// by the service from a failure to get an answer. The service message runner
// offers it beside RunServiceMessage, so the screen finds it on the frame's
// runner. It never shows anything itself beyond what the service call shows,
// and never touches the busy cursor: the screen does.
class IUniqueItemLookup {
public:
    virtual ~IUniqueItemLookup() = default;
    virtual UniqueItemVerdict CallForItem(const std::string& webPath,
                                          std::string_view scannedCode) = 0;
};

} // namespace harvo

#pragma once

#include <string>

#include "shell/document/call_mode.h"

namespace harvo {

// The service messages that RunServiceMessage sends, numbered as the screens
// have always numbered them. 6 is not assigned; the unique stock item look-up
// has no kind because its screen runs it directly.
enum class MessageKind {
    Settings = 1,
    PickList = 2,
    PickLineAndQuantity = 3,
    StockroomLocation = 4,
    CountLine = 5,
    StockCount = 7,
    StockCorrection = 8,
    StockedItems = 9,
    MoveStock = 10,
};

// Sends one service message by kind and reads its answer into the shared
// document. True when the message was sent, answered and read without error;
// on false the operator has already been told why, and the records of the
// document are as they were. A value that names no kind sends nothing and
// answers true.
class IMessageRunner {
public:
    virtual ~IMessageRunner() = default;
    virtual bool RunServiceMessage(MessageKind kind, CallMode mode, const std::string& webPath) = 0;
};

} // namespace harvo

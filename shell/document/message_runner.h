#pragma once

#include <string>

namespace harvo {

// Message kinds of RunServiceMessage. Kind 6 is not assigned; the unique
// stock item look-up has no kind because its screen runs it directly.
namespace MessageKind {
inline constexpr int kSettings = 1;
inline constexpr int kPickList = 2;
inline constexpr int kPickLineAndQuantity = 3;
inline constexpr int kStockroomLocation = 4;
inline constexpr int kCountLine = 5;
inline constexpr int kStockCount = 7;
inline constexpr int kStockCorrection = 8;
inline constexpr int kStockedItems = 9;
inline constexpr int kMoveStock = 10;
} // namespace MessageKind

// Sends one service message by kind and reads its answer into the shared
// document. True when the message was sent, answered and read without error;
// on false the operator has already been told why, and the records of the
// document are as they were. A kind that names no message sends nothing and
// answers true.
class IMessageRunner {
public:
    virtual ~IMessageRunner() = default;
    virtual bool RunServiceMessage(int kind, bool testMode, const std::string& webPath) = 0;
};

} // namespace harvo

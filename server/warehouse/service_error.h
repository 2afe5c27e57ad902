#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "wire/service_constants.h"

namespace harvo::server {

// Refusals the service answers with a Code and a Message. Every code but the
// invalid-user code "1" and "Error" is a label key of the client's translation
// files, so the operator reads it in the device's language; the English text
// here is what a standard SOAP client and the log see.
namespace refusal {
inline constexpr std::string_view kRequestUnreadable = "HRVO001";
inline constexpr std::string_view kNoPickList = "HRVO010";
inline constexpr std::string_view kPickListNotAssigned = "HRVO011";
inline constexpr std::string_view kPickLineNotOnList = "HRVO012";
inline constexpr std::string_view kPickedQuantityOutOfRange = "HRVO013";
inline constexpr std::string_view kPickLineNotCounted = "HRVO014";
inline constexpr std::string_view kUnknownUniqueItem = "HRVO020";
inline constexpr std::string_view kItemOfAnotherProduct = "HRVO021";
inline constexpr std::string_view kItemNotAtLocation = "HRVO022";
inline constexpr std::string_view kNoMoreCountLines = wire::kFirstCountWarningCode;
inline constexpr std::string_view kCountedQuantityOutOfRange = "HRVO029";
inline constexpr std::string_view kUnknownLocation = "HRVO030";
inline constexpr std::string_view kQuantityLargerThanStock = "HRVO040";
inline constexpr std::string_view kSameLocation = "HRVO041";
inline constexpr std::string_view kNothingToMove = "HRVO042";
inline constexpr std::string_view kStockLineNotAtSource = "HRVO043";
inline constexpr std::string_view kMovedQuantityNegative = "HRVO044";
} // namespace refusal

// English text of a refusal code; empty for a code the table does not hold.
std::string_view RefusalMessage(std::string_view code);

// Thrown by the store to refuse a request; the request's transaction is rolled
// back, so a refusal never leaves a change behind.
class ServiceError final : public std::runtime_error {
public:
    ServiceError(std::string_view code, std::string_view message);
    // A refusal with its English text from the table.
    static ServiceError Refusal(std::string_view code);
    static ServiceError InvalidUser();

    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

} // namespace harvo::server

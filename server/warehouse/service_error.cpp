#include "server/warehouse/service_error.h"

#include <array>
#include <utility>

#include "wire/service_constants.h"

namespace harvo::server {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kRefusals{{
    {refusal::kRequestUnreadable, "The request document cannot be read."},
    {refusal::kNoPickList, "No pick list is available for this stockroom and area."},
    {refusal::kPickListNotAssigned, "This pick list is not assigned to this device."},
    {refusal::kPickLineNotOnList, "This pick line is not on this pick list."},
    {refusal::kPickedQuantityOutOfRange, "The picked quantity is out of range."},
    {refusal::kPickLineNotCounted, "This location must be counted before the line is picked."},
    {refusal::kUnknownUniqueItem, "Unknown unique item."},
    {refusal::kItemOfAnotherProduct, "This item belongs to another product, size or grade."},
    {refusal::kItemNotAtLocation, "This item is not at this location."},
    {refusal::kNoMoreCountLines, "No (more) lines to count at this location."},
    {refusal::kCountedQuantityOutOfRange, "The counted quantity is out of range."},
    {refusal::kUnknownLocation, "Unknown location."},
    {refusal::kQuantityLargerThanStock, "The quantity is larger than the stock."},
    {refusal::kSameLocation, "Source and target are the same location."},
    {refusal::kNothingToMove, "Nothing to move."},
    {refusal::kStockLineNotAtSource, "This stock line is not at the source location."},
    {refusal::kMovedQuantityNegative, "The quantity to move must not be negative."},
}};
} // namespace

std::string_view RefusalMessage(std::string_view code) {
    for (const auto& [key, text] : kRefusals) {
        if (key == code) {
            return text;
        }
    }
    return {};
}

ServiceError::ServiceError(std::string_view code, std::string_view message)
    : std::runtime_error(std::string(message)), m_code(code) {}

ServiceError ServiceError::Refusal(std::string_view code) {
    return ServiceError(code, RefusalMessage(code));
}

ServiceError ServiceError::InvalidUser() {
    return ServiceError(wire::kInvalidUserCode, wire::kInvalidUserMessage);
}

} // namespace harvo::server

/*
 * Composes the stock move request entirely from document state that earlier steps left there.
 * ReadCountLineAnswer sets the reservation and ReadPickLineAndQuantityAnswer the current location,
 * so what they stored last decides what is moved. An entered quantity of -1 is sent as 0, and
 * other values go out unchanged.
 */
#include "messages/move_stock_web_service.h"

#include "messages/request_body_writer.h"
#include "messages/scanned_unique_items.h"
#include "shell/document/harvo_doc.h"

namespace harvo {

const MessageDefinition MoveStockWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionMoveStock),
    "\\Harvo_XML\\Log\\MoveStockRequest.xml",
    "\\Harvo_XML\\Log\\MoveStockResponse.xml",
};

MoveStockWebService::MoveStockWebService(CHarvoDoc& doc, IDialogHost& host,
                                         const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string MoveStockWebService::ComposeRequestBody() const {
    return BuildMoveStockRequest(doc(), config().namespaceBase);
}

std::string BuildMoveStockRequest(const CHarvoDoc& doc, std::string_view namespaceBase) {
    RequestBodyWriter body(namespaceBase, MoveStockWebService::kDefinition.function->requestRoot);
    body.NumberElement("MobileDevice_ID", doc.mobileDeviceId);
    body.NumberElement("SourceStockroomLocation_ID", doc.currentLocationId);
    body.NumberElement("StockReservationPerGrade_ID", doc.stockReservationPerGradeId);
    // Always present: a move of unique items only sends a quantity of 0.
    body.NumberElement("MovedQtyNonUnique", doc.enteredQuantity == -1 ? 0 : doc.enteredQuantity);
    // The pointer may be null; the helper then writes nothing, and the request carries the
    // quantity alone. The items stand between the quantity and the target location.
    WriteScannedUniqueItems(body, doc.acceptedUniqueItems.get());
    body.NumberElement("TargetStockroomLocation_ID", doc.targetLocationId);
    return body.Finish();
}

} // namespace harvo

/*
 * Builds the body that reports the accepted unique items of one location and reservation.
 * ComposeRequestBody only passes the document and the namespace base to the free function, which
 * needs no message object and changes nothing in the document.
 */
#include "messages/stock_correction_web_service.h"

#include "messages/request_body_writer.h"
#include "messages/scanned_unique_items.h"
#include "shell/document/harvo_doc.h"

namespace harvo {

// The base class keeps a reference to this definition, so it has to outlive the messages; as a
// static member it does.
const MessageDefinition StockCorrectionWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionStockCorrection),
    "\\Harvo_XML\\Log\\StockCorrectionRequest.xml",
    "\\Harvo_XML\\Log\\StockCorrectionResponse.xml",
};

StockCorrectionWebService::StockCorrectionWebService(CHarvoDoc& doc, IDialogHost& host,
                                                     const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string StockCorrectionWebService::ComposeRequestBody() const {
    return BuildStockCorrectionRequest(doc(), config().namespaceBase);
}

std::string BuildStockCorrectionRequest(const CHarvoDoc& doc, std::string_view namespaceBase) {
    RequestBodyWriter body(namespaceBase,
                           StockCorrectionWebService::kDefinition.function->requestRoot);
    body.NumberElement("MobileDevice_ID", doc.mobileDeviceId);
    body.NumberElement("StockroomLocation_ID", doc.currentLocationId);
    body.NumberElement("StockReservationPerGrade_ID", doc.stockReservationPerGradeId);
    // The pointer may be null: the list is created when the first item is accepted.
    WriteScannedUniqueItems(body, doc.acceptedUniqueItems.get());
    return body.Finish();
}

} // namespace harvo

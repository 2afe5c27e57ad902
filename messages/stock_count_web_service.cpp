/*
 * Builds the request that reports a counted quantity, from the identifiers, the count line and the
 * entered quantity in the document. There is no ReadResponse here, so an answer changes nothing in
 * the document through this class.
 */
#include "messages/stock_count_web_service.h"

#include "messages/answer_reading.h"
#include "messages/request_body_writer.h"
#include "shell/document/harvo_doc.h"

namespace harvo {

const MessageDefinition StockCountWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionStockCount),
    "\\Harvo_XML\\Log\\StockCountRequest.xml",
    "\\Harvo_XML\\Log\\StockCountResponse.xml",
};

StockCountWebService::StockCountWebService(CHarvoDoc& doc, IDialogHost& host,
                                           const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string StockCountWebService::ComposeRequestBody() const {
    return BuildStockCountRequest(doc(), config().namespaceBase);
}

std::string BuildStockCountRequest(const CHarvoDoc& doc, std::string_view namespaceBase) {
    using LineEnd = RequestBodyWriter::LineEnd;
    RequestBodyWriter body(namespaceBase, StockCountWebService::kDefinition.function->requestRoot);
    body.NumberElement("MobileDevice_ID", doc.mobileDeviceId, LineEnd::LineFeed);
    body.NumberElement("StockroomLocation_ID", doc.currentLocationId, LineEnd::LineFeed);
    // The reservation comes from the count line itself, not from the document's
    // current reservation, which the flows reset on their way back.
    if (doc.enteredQuantity != -1 && doc.countLine) {
        // The empty xmlns takes these elements out of any default namespace declared around them.
        body.Raw("<CountedLines xmlns=\"\"> ");
        body.Raw("<CountedLine xmlns=\"\" ");
        // The attributes must be written between the open tag above and its closing "/>" below,
        // since Raw leaves the tag open. Location 12, reservation 34 and quantity 5 thus become
        // three attributes of one CountedLine.
        body.NumberAttribute("StockroomLocation_ID", doc.currentLocationId);
        body.NumberAttribute("StockReservationPerGrade_ID", doc.countLine->SRG);
        body.NumberAttribute("QtyCounted", doc.enteredQuantity);
        body.Raw("/>");
        body.Raw("</CountedLines> ");
    }
    return body.Finish();
}

} // namespace harvo

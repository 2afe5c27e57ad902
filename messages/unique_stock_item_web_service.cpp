/*
 * Checks one scanned item code with the server and collects the accepted items in the document.
 * CallForItem stores the code and starts the exchange, during which ComposeRequestBody puts the
 * code into the request and ReadResponse adds the answer's item to the list. The list grows by at
 * most one item per answer.
 */
#include "messages/unique_stock_item_web_service.h"

#include <memory>

#include "messages/answer_reading.h"
#include "messages/request_body_writer.h"
#include "shell/document/app_constants.h"
#include "shell/document/harvo_doc.h"
#include "transport/xml_values.h"

namespace harvo {

const MessageDefinition UniqueStockItemWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionUniqueStockItem),
    "\\Harvo_XML\\Log\\UniqueStockItemRequest.xml",
    "\\Harvo_XML\\Log\\UniqueStockItemResponse.xml",
};

UniqueStockItemWebService::UniqueStockItemWebService(CHarvoDoc& doc, IDialogHost& host,
                                                     const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string UniqueStockItemWebService::CallForItem(std::string_view webPath, CallMode mode,
                                                   std::string_view scannedCode) {
    // Must come before Call, because the body is composed during it and takes the code from this
    // member. The member holds its own copy of the characters.
    m_uniqueItemCode = scannedCode;
    if (Call(webPath, mode) == CallResult::Read) {
        return std::string(AppConstants::strOK);
    }
    return errorText();
}

std::string UniqueStockItemWebService::ComposeRequestBody() const {
    return BuildUniqueStockItemRequest(doc(), m_uniqueItemCode, config().namespaceBase);
}

void UniqueStockItemWebService::ReadResponse(const XmlCursor& answerRoot) {
    ReadUniqueStockItemAnswer(doc(), answerRoot);
}

std::string BuildUniqueStockItemRequest(const CHarvoDoc& doc, std::string_view uniqueItemCode,
                                        std::string_view namespaceBase) {
    // Sent also while the location or the reservation is still -1: the server
    // refuses the item then, and the operator sees its message.
    RequestBodyWriter body(namespaceBase,
                           UniqueStockItemWebService::kDefinition.function->requestRoot);
    body.NumberElement("MobileDevice_ID", doc.mobileDeviceId);
    body.NumberElement("StockroomLocation_ID", doc.currentLocationId);
    body.NumberElement("StockReservationPerGrade_ID", doc.stockReservationPerGradeId);
    body.TextElement("UniqueItemIDCode", uniqueItemCode);
    // Passes the document's setting on as a number; nothing here acts on it.
    body.NumberElement("CheckItemLocation", doc.checkItemLocation);
    return body.Finish();
}

void ReadUniqueStockItemAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot) {
    // An answer without a line accepts no item.
    const XmlCursor element = FindChildElement(answerRoot, "UniqueItemLine");
    if (element.isEmpty()) {
        return;
    }
    // The item is read completely before the list is created or extended, so an exception from a
    // missing UID leaves the accepted items as they were.
    UniqueItemLine item;
    item.UID = RequiredChildNumber(element, "UID", kIdRange);
    item.UCD = ChildInt64(element, "UCD");
    if (!doc.acceptedUniqueItems) {
        doc.acceptedUniqueItems = std::make_unique<UniqueItemList>();
    }
    // Appends without comparing with the items already there; the order is that of acceptance.
    doc.acceptedUniqueItems->UniqueItemLines.push_back(item);
}

} // namespace harvo

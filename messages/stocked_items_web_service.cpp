#include "messages/stocked_items_web_service.h"

#include <memory>

#include "messages/answer_reading.h"
#include "messages/request_body_writer.h"
#include "shell/document/harvo_doc.h"

namespace harvo {

const MessageDefinition StockedItemsWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionStockedItems),
    "\\Harvo_XML\\Log\\StockedItemsRequest.xml",
    "\\Harvo_XML\\Log\\StockedItemsResponse.xml",
    "StockedItemsWebService.Error retrieving data from ws response",
};

StockedItemsWebService::StockedItemsWebService(CHarvoDoc& doc, IDialogHost& host,
                                               const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string StockedItemsWebService::ComposeRequestBody() const {
    return BuildStockedItemsRequest(doc(), config().namespaceBase);
}

void StockedItemsWebService::ReadResponse(const XmlCursor& answerRoot) {
    ReadStockedItemsAnswer(doc(), answerRoot);
}

std::string BuildStockedItemsRequest(const CHarvoDoc& doc, std::string_view namespaceBase) {
    using LineEnd = RequestBodyWriter::LineEnd;
    RequestBodyWriter body(namespaceBase,
                           StockedItemsWebService::kDefinition.function->requestRoot);
    body.NumberElement("MobileDevice_ID", doc.mobileDeviceId, LineEnd::LineFeed);
    body.NumberElement("StockroomLocation_ID", doc.currentLocationId, LineEnd::LineFeed);
    return body.Finish();
}

void ReadStockedItemsAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot) {
    const MessageDefinition& definition = StockedItemsWebService::kDefinition;
    ReadGuarded(doc, definition.readErrorText, [&] {
        const XmlCursor& root = answerRoot;
        std::unique_ptr<StockedItems> created;
        StockedItems* items = doc.stockedItems.get();
        if (items == nullptr) {
            created = std::make_unique<StockedItems>();
            items = created.get();
        }

        items->AreaCode = DecodedChildText(root, "AreaCode");
        items->RowCode = DecodedChildText(root, "RowCode");
        items->LocationCode = DecodedChildText(root, "LocationCode");
        items->StockroomLocationUnique_ID = DecodedChildText(root, "StockroomLocationUnique_ID");

        // The numbers are read as plain decimal texts, unlike the settings
        // answer's prefixed numbers: a quantity "010" is ten.
        items->MoveItemLines.clear();
        const XmlCursor lines = FindChildElement(root, "MoveItemLines");
        // Taken at once, a long list never holds its entries twice while growing.
        items->MoveItemLines.reserve(static_cast<std::size_t>(lines.childCount()));
        ForEachChildElement(lines, [&](const XmlCursor& child) {
            MoveItemLine line;
            line.SRG = AttributeInt64(child, "SRG");
            line.PC = DecodedAttribute(child, "PC");
            line.PCD = DecodedAttribute(child, "PCD");
            line.SC = DecodedAttribute(child, "SC");
            line.SCD = DecodedAttribute(child, "SCD");
            line.GC = DecodedAttribute(child, "GC");
            line.GD = DecodedAttribute(child, "GD");
            line.CNO = AttributeInt64(child, "CNO");
            line.CAN = DecodedAttribute(child, "CAN");
            line.CUO = DecodedAttribute(child, "CUO");
            line.QUN = AttributeInt(child, "QUN");
            line.QUM = AttributeInt(child, "QUM");
            line.QNU = AttributeInt(child, "QNU");
            line.QUC = AttributeInt(child, "QUC");
            items->MoveItemLines.push_back(std::move(line));
        });

        if (created) {
            doc.stockedItems = std::move(created);
        }
    });
}

} // namespace harvo

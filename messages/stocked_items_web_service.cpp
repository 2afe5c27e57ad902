/*
 * Asks for the stock at the current location and turns the answer into the document's list of
 * movable items. The request takes its location from currentLocationId, which the stockroom
 * location message sets when it is not in target mode. The answer is first read into a local
 * record and moved into the document at the very end, so an exception halfway leaves the previous
 * list as it was.
 */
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
    const XmlCursor& root = answerRoot;
    // Filled completely before the document is touched.
    StockedItems read;
    read.AreaCode = DecodedChildText(root, "AreaCode");
    read.RowCode = DecodedChildText(root, "RowCode");
    read.LocationCode = DecodedChildText(root, "LocationCode");
    read.StockroomLocationUnique_ID = DecodedChildText(root, "StockroomLocationUnique_ID");

    // The numbers are plain decimal texts, unlike the settings answer's
    // prefixed numbers: a quantity "010" is ten. A location without stock
    // still has the (empty) list.
    const XmlCursor lines = RequiredElement(root, "MoveItemLines");
    // Taken at once, a long list never holds its entries twice while growing.
    read.MoveItemLines.reserve(static_cast<std::size_t>(lines.childCount()));
    // Runs once per child of the list and keeps the order of the answer.
    ForEachChildElement(lines, [&](const XmlCursor& child) {
        MoveItemLine line;
        line.SRG = RequiredAttributeNumber(child, "SRG", kIdRange);
        // The product list shows the code.
        line.PC = RequiredAttributeText(child, "PC", TextRule::NotEmpty);
        line.PCD = DecodedAttribute(child, "PCD");
        line.SC = DecodedAttribute(child, "SC");
        line.SCD = DecodedAttribute(child, "SCD");
        line.GC = DecodedAttribute(child, "GC");
        line.GD = DecodedAttribute(child, "GD");
        // A line without this attribute gets 0, unlike SRG above, which has to be there.
        line.CNO = OptionalAttributeNumber(child, "CNO", kIdOrNoneRange, 0);
        line.CAN = DecodedAttribute(child, "CAN");
        line.CUO = DecodedAttribute(child, "CUO");
        // Gives the three quantities below the same range and makes each of them compulsory. It
        // refers to the current child, so it must not be used beyond this pass.
        const auto quantity = [&](std::string_view name) {
            return static_cast<std::int32_t>(RequiredAttributeNumber(child, name, kQuantityRange));
        };
        line.QUN = quantity("QUN");
        line.QUM = quantity("QUM");
        line.QNU = quantity("QNU");
        // May be missing, and then counts as 0, so it does not go through the helper above.
        line.QUC =
            static_cast<std::int32_t>(OptionalAttributeNumber(child, "QUC", kQuantityRange, 0));
        read.MoveItemLines.push_back(std::move(line));
    });

    // The record is created once and then assigned in place, so a pointer to the record itself
    // stays valid from answer to answer. Pointers or iterators to single lines do not, because the
    // list is replaced.
    if (!doc.stockedItems) {
        doc.stockedItems = std::make_unique<StockedItems>();
    }
    *doc.stockedItems = std::move(read);
}

} // namespace harvo

/*
 * Composes the count line request and copies its answer into the document. The two overrides only
 * pass the document on to free functions, which do the work. BuildCountLineRequest reads the
 * device and current location from the document, and ReadCountLineAnswer gathers the answer in a
 * local record. A helper that throws therefore leaves both the previous count line and its
 * reservation as they were.
 */
#include "messages/count_line_web_service.h"

#include <memory>

#include "messages/answer_reading.h"
#include "messages/request_body_writer.h"
#include "shell/document/harvo_doc.h"

namespace harvo {

const MessageDefinition CountLineWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionCountLine),
    "\\Harvo_XML\\Log\\CountLineRequest.xml",
    "\\Harvo_XML\\Log\\CountLineResponse.xml",
};

CountLineWebService::CountLineWebService(CHarvoDoc& doc, IDialogHost& host,
                                         const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string CountLineWebService::ComposeRequestBody() const {
    return BuildCountLineRequest(doc(), config().namespaceBase);
}

void CountLineWebService::ReadResponse(const XmlCursor& answerRoot) {
    ReadCountLineAnswer(doc(), answerRoot);
}

std::string BuildCountLineRequest(const CHarvoDoc& doc, std::string_view namespaceBase) {
    using LineEnd = RequestBodyWriter::LineEnd;
    RequestBodyWriter body(namespaceBase, CountLineWebService::kDefinition.function->requestRoot);
    body.NumberElement("MobileDevice_ID", doc.mobileDeviceId, LineEnd::LineFeed);
    body.NumberElement("StockroomLocation_ID", doc.currentLocationId, LineEnd::LineFeed);
    return body.Finish();
}

void ReadCountLineAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot) {
    const XmlCursor element = RequiredElement(answerRoot, "CountLine");
    CountLine read;
    read.SRG = RequiredChildNumber(element, "SRG", kIdRange);
    read.SLUI = DecodedChildText(element, "SLUI");
    read.AC = DecodedChildText(element, "AC");
    read.RC = DecodedChildText(element, "RC");
    read.LC = DecodedChildText(element, "LC");
    // The operator counts this product.
    read.PC = RequiredChildText(element, "PC", TextRule::NotEmpty);
    read.PCD = DecodedChildText(element, "PCD");
    read.SC = DecodedChildText(element, "SC");
    read.SCD = DecodedChildText(element, "SCD");
    read.GC = DecodedChildText(element, "GC");
    read.GD = DecodedChildText(element, "GD");
    // A missing CNO becomes 0, while -1 is kept as the service's "none"; -2 throws.
    read.CNO = OptionalChildNumber(element, "CNO", kIdOrNoneRange, 0);
    read.CAN = DecodedChildText(element, "CAN");
    // The range check comes before the cast, so the narrowing loses nothing: 9999999 fits 32 bits,
    // and 10000000 throws instead of being cut.
    const auto quantity = [&](std::string_view name) {
        return static_cast<std::int32_t>(RequiredChildNumber(element, name, kQuantityRange));
    };
    read.QUN = quantity("QUN");
    read.QUM = quantity("QUM");
    read.QNU = quantity("QNU");
    read.QTE = quantity("QTE");
    // Unlike the four quantities above, this one may be missing and then counts as 0, but a
    // malformed value still throws.
    read.QTC = static_cast<std::int32_t>(OptionalChildNumber(element, "QTC", kQuantityRange, 0));

    // Nothing after this point checks the answer, so the document changes only here. Later answers
    // refill the existing record instead of replacing the object.
    if (!doc.countLine) {
        doc.countLine = std::make_unique<CountLine>();
    }
    *doc.countLine = std::move(read);
    // BuildMoveStockRequest sends this identifier, so it has to change together with the count
    // line.
    doc.stockReservationPerGradeId = doc.countLine->SRG;
}

} // namespace harvo

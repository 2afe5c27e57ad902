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
    "CountLineWebService.Error retrieving data from ws response",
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
    const MessageDefinition& definition = CountLineWebService::kDefinition;
    ReadGuarded(doc, definition.readErrorText, [&] {
        const XmlCursor& root = answerRoot;
        std::unique_ptr<CountLine> created;
        CountLine* line = doc.countLine.get();
        if (line == nullptr) {
            created = std::make_unique<CountLine>();
            line = created.get();
        }

        const XmlCursor element = FindChildElement(root, "CountLine");
        line->SRG = ChildInt64(element, "SRG");
        line->SLUI = DecodedChildText(element, "SLUI");
        line->AC = DecodedChildText(element, "AC");
        line->RC = DecodedChildText(element, "RC");
        line->LC = DecodedChildText(element, "LC");
        line->PC = DecodedChildText(element, "PC");
        line->PCD = DecodedChildText(element, "PCD");
        line->SC = DecodedChildText(element, "SC");
        line->SCD = DecodedChildText(element, "SCD");
        line->GC = DecodedChildText(element, "GC");
        line->GD = DecodedChildText(element, "GD");
        line->CNO = ChildInt64(element, "CNO");
        line->CAN = DecodedChildText(element, "CAN");
        line->QUN = ChildInt(element, "QUN");
        line->QUM = ChildInt(element, "QUM");
        line->QNU = ChildInt(element, "QNU");
        line->QTE = ChildInt(element, "QTE");
        line->QTC = ChildInt(element, "QTC");

        doc.stockReservationPerGradeId = line->SRG;
        if (created) {
            doc.countLine = std::move(created);
        }
    });
}

} // namespace harvo

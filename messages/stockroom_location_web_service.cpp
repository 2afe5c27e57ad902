#include "messages/stockroom_location_web_service.h"

#include <memory>

#include "messages/answer_reading.h"
#include "messages/request_body_writer.h"
#include "shell/document/app_constants.h"
#include "shell/document/harvo_doc.h"
#include "storage/conversions.h"
#include "transport/xml_values.h"

namespace harvo {

const MessageDefinition StockroomLocationWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionStockroomLocation),
    "\\Harvo_XML\\Log\\StockroomLocationRequest.xml",
    "\\Harvo_XML\\Log\\StockroomLocationResponse.xml",
    "StockroomLocationWebService.Error retrieving data from ws response",
};

StockroomLocationWebService::StockroomLocationWebService(CHarvoDoc& doc, IDialogHost& host,
                                                         const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string StockroomLocationWebService::ComposeRequestBody() const {
    return BuildStockroomLocationRequest(doc(), config().namespaceBase);
}

void StockroomLocationWebService::ReadResponse(const XmlCursor& answerRoot) {
    ReadStockroomLocationAnswer(doc(), answerRoot);
}

std::string BuildStockroomLocationRequest(const CHarvoDoc& doc, std::string_view namespaceBase) {
    using LineEnd = RequestBodyWriter::LineEnd;
    RequestBodyWriter body(namespaceBase,
                           StockroomLocationWebService::kDefinition.function->requestRoot);
    body.NumberElement("MobileDevice_ID", doc.mobileDeviceId, LineEnd::LineFeed);
    body.NumberElement("Stockroom_ID", doc.selectedStockroomId, LineEnd::LineFeed);
    if (doc.selectedAreaCode != AppConstants::strMinusOne) {
        body.TextElement("AreaCode", doc.selectedAreaCode, LineEnd::LineFeed);
    }
    body.TextElement("StockroomLocationUnique_ID",
                     doc.scanTargetLocation ? doc.targetLocationCode : doc.sourceLocationCode,
                     LineEnd::LineFeed);
    if (doc.stockReservationPerGradeId != -1) {
        body.NumberElement("StockReservationPerGrade_ID", doc.stockReservationPerGradeId,
                           LineEnd::LineFeed);
    }
    return body.Finish();
}

void ReadStockroomLocationAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot) {
    const MessageDefinition& definition = StockroomLocationWebService::kDefinition;
    ReadGuarded(doc, definition.readErrorText, [&] {
        const XmlCursor& root = answerRoot;
        std::unique_ptr<StockroomLocation> created;
        StockroomLocation* location = doc.stockroomLocation.get();
        if (location == nullptr) {
            created = std::make_unique<StockroomLocation>();
            location = created.get();
        }

        const XmlCursor element = FindChildElement(root, "StockroomLocation");
        location->SLID = ChildInt64(element, "SLID");
        location->AC = DecodedChildText(element, "AC");
        location->RC = DecodedChildText(element, "RC");
        location->LC = DecodedChildText(element, "LC");
        location->PS = ChildInt(element, "PS");

        // Day, month and year arrive as separate texts; only a full
        // "YYYYMMDD" names a date, so a day written "7" gives none. A joined
        // text that names no date (month 13) is a reading error.
        const XmlCursor date = FindChildElement(element, "DLIV");
        const std::string joined = DecodedChildText(date, "year") +
                                   DecodedChildText(date, "month") + DecodedChildText(date, "day");
        location->DLIV = joined.size() == 8 ? ParseCompactDate(joined) : std::nullopt;

        if (created) {
            doc.stockroomLocation = std::move(created);
        }
        if (doc.scanTargetLocation) {
            doc.targetLocationId = location->SLID;
        } else {
            doc.currentLocationId = location->SLID;
        }
    });
}

} // namespace harvo

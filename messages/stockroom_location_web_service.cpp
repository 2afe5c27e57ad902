/*
 * Sends a scanned location code and stores the location the server answers with. The document's
 * scanTargetLocation is read twice: the request uses it to choose between the target and the
 * source code, and the answer to choose which identifier to set. It must therefore not change
 * between the two, or the identifier of one location would be stored as the other. The answer is
 * read into a local record first, so one that cannot be read leaves the document's location and
 * identifiers unchanged.
 */
#include "messages/stockroom_location_web_service.h"

#include <memory>

#include "messages/answer_reading.h"
#include "messages/incomplete_answer.h"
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
    // The marker for no chosen area is not sent as a code; the element is left out instead.
    if (doc.selectedAreaCode != AppConstants::strMinusOne) {
        body.TextElement("AreaCode", doc.selectedAreaCode, LineEnd::LineFeed);
    }
    body.TextElement("StockroomLocationUnique_ID",
                     doc.scanTargetLocation ? doc.targetLocationCode : doc.sourceLocationCode,
                     LineEnd::LineFeed);
    // Likewise -1 stands for no reservation, and the element is then missing from the request.
    if (doc.stockReservationPerGradeId != -1) {
        body.NumberElement("StockReservationPerGrade_ID", doc.stockReservationPerGradeId,
                           LineEnd::LineFeed);
    }
    return body.Finish();
}

void ReadStockroomLocationAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot) {
    const XmlCursor element = RequiredElement(answerRoot, "StockroomLocation");
    StockroomLocation read;
    read.SLID = RequiredChildNumber(element, "SLID", kIdRange);
    read.AC = DecodedChildText(element, "AC");
    read.RC = DecodedChildText(element, "RC");
    read.LC = DecodedChildText(element, "LC");
    read.PS = ChildInt(element, "PS");

    // Day, month and year arrive as separate texts; only a full "YYYYMMDD"
    // names a date, so a day written "7" gives none. A joined text that names
    // no date (month 13) makes the answer unreadable.
    const XmlCursor date = FindChildElement(element, "DLIV");
    // The order year, month, day matters: "2024", "03" and "07" join to "20240307", which has the
    // eight characters asked for below.
    const std::string joined = DecodedChildText(date, "year") + DecodedChildText(date, "month") +
                               DecodedChildText(date, "day");
    // Only InvalidDate is translated, into the exception that stands for an unreadable answer,
    // with the joined text in it. A text of another length never reaches the parser and simply
    // gives no date.
    try {
        read.DLIV = joined.size() == 8 ? ParseCompactDate(joined) : std::nullopt;
    } catch (const InvalidDate&) {
        throw IncompleteAnswer("the StockroomLocation element's DLIV element is \"" + joined +
                               "\", not a date");
    }

    if (!doc.stockroomLocation) {
        doc.stockroomLocation = std::make_unique<StockroomLocation>();
    }
    *doc.stockroomLocation = std::move(read);
    // The identifier is taken from the stored record, as the local one has been moved from.
    if (doc.scanTargetLocation) {
        doc.targetLocationId = doc.stockroomLocation->SLID;
    } else {
        doc.currentLocationId = doc.stockroomLocation->SLID;
    }
}

} // namespace harvo

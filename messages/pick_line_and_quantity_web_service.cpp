#include "messages/pick_line_and_quantity_web_service.h"

#include <memory>

#include "messages/answer_reading.h"
#include "messages/request_body_writer.h"
#include "shell/document/harvo_doc.h"
#include "storage/conversions.h"
#include "transport/xml_values.h"

namespace harvo {

const MessageDefinition PickLineAndQuantityWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionPickLineAndQuantity),
    "\\Harvo_XML\\Log\\PickLineAndQuantityRequest.xml",
    "\\Harvo_XML\\Log\\PickLineAndQuantityResponse.xml",
    "PickLineAndQuantityWebService.Error retrieving data from ws response",
};

PickLineAndQuantityWebService::PickLineAndQuantityWebService(CHarvoDoc& doc, IDialogHost& host,
                                                             const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string PickLineAndQuantityWebService::ComposeRequestBody() const {
    return BuildPickLineAndQuantityRequest(doc(), config().namespaceBase);
}

bool PickLineAndQuantityWebService::SendingAgainIsSafe() {
    // The same condition as the body's PickedLine: only a confirmation is a
    // change, and the service answers one repeated without taking stock twice.
    const CHarvoDoc& document = doc();
    return document.confirmPickLine && document.pickLineAnswer && document.pickLineAnswer->PickLine;
}

void PickLineAndQuantityWebService::ReadResponse(const XmlCursor& answerRoot) {
    ReadPickLineAndQuantityAnswer(doc(), answerRoot);
}

std::string BuildPickLineAndQuantityRequest(const CHarvoDoc& doc, std::string_view namespaceBase) {
    RequestBodyWriter body(namespaceBase,
                           PickLineAndQuantityWebService::kDefinition.function->requestRoot);
    body.NumberElement("MobileDevice_ID", doc.mobileDeviceId);
    if (doc.pickList) {
        body.NumberElement("PickList_ID", doc.pickList->PLID, RequestBodyWriter::LineEnd::LineFeed);
    }
    // A line is confirmed only while the switch asks for it and a line is
    // there: after the list was requested again the old line is gone, and
    // nothing stale may be reported as picked.
    const PickLine* line = doc.pickLineAnswer ? doc.pickLineAnswer->PickLine.get() : nullptr;
    if (doc.confirmPickLine && line != nullptr) {
        body.Raw("<PickedLine xmlns=\"\" ");
        body.NumberAttribute("PickingSequence_ID", line->PS);
        body.NumberAttribute("StockroomLocation_ID", line->SLID);
        body.NumberAttribute("QtyPicked", line->QtyPicked);
        body.Raw("/>");
    }
    return body.Finish();
}

void ReadPickLineAndQuantityAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot) {
    const MessageDefinition& definition = PickLineAndQuantityWebService::kDefinition;
    ReadGuarded(doc, definition.readErrorText, [&] {
        const XmlCursor& root = answerRoot;
        std::unique_ptr<PickLineAnswer> createdAnswer;
        PickLineAnswer* answer = doc.pickLineAnswer.get();
        if (answer == nullptr) {
            createdAnswer = std::make_unique<PickLineAnswer>();
            answer = createdAnswer.get();
        }
        answer->PickList_ID = ChildInt64(root, "PickList_ID");

        const XmlCursor element = FindChildElement(root, "PickLine");
        // The current line is refilled in place, so QtyPicked keeps what the
        // confirm picking screen stored.
        std::unique_ptr<PickLine> createdLine;
        PickLine* line = answer->PickLine.get();
        if (line == nullptr) {
            createdLine = std::make_unique<PickLine>();
            line = createdLine.get();
        }
        line->PLID = ChildInt64(element, "PLID");
        line->PS = ChildInt64(element, "PS");
        line->SLID = ChildInt64(element, "SLID");
        line->SLUI = DecodedChildText(element, "SLUI");
        line->PC = DecodedChildText(element, "PC");
        line->PCD = DecodedChildText(element, "PCD");
        line->SC = DecodedChildText(element, "SC");
        line->SCD = DecodedChildText(element, "SCD");
        line->GC = DecodedChildText(element, "GC");
        line->GD = DecodedChildText(element, "GD");
        line->CNO = ChildInt64(element, "CNO");
        line->CAN = DecodedChildText(element, "CAN");
        line->QTP = ChildInt(element, "QTP");
        line->INS = DecodedChildText(element, "INS");
        line->FSC = ChildInt(element, "FSC");
        line->StatusCode = ChildInt(root, "StatusCode");

        line->PLM.clear();
        ForEachChildElement(FindChildElement(element, "PLM"), [&](const XmlCursor& child) {
            PickLineModification modification;
            modification.WOLID = AttributeInt64(child, "WOLID");
            // Kept as the unsigned 32-bit value the device has always stored.
            modification.MS = static_cast<std::uint32_t>(AttributeInt(child, "MS"));
            modification.MC = DecodedAttribute(child, "MC");
            modification.MD = DecodedAttribute(child, "MD");
            line->PLM.push_back(std::move(modification));
        });

        line->PLE.clear();
        ForEachChildElement(FindChildElement(element, "PLE"), [&](const XmlCursor& child) {
            PickLineEmblem emblem;
            emblem.WOLID = AttributeInt64(child, "WOLID");
            emblem.EC = DecodedAttribute(child, "EC");
            emblem.ED = DecodedAttribute(child, "ED");
            line->PLE.push_back(std::move(emblem));
        });

        if (createdLine) {
            answer->PickLine = std::move(createdLine);
        }
        // Not decoded: the status is a code the screens compare as it stands.
        answer->StatusCode = ChildElementText(root, "StatusCode");
        if (createdAnswer) {
            doc.pickLineAnswer = std::move(createdAnswer);
        }
        doc.currentLocationId = line->SLID;
    });
}

} // namespace harvo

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
    const XmlCursor& root = answerRoot;
    const std::int64_t pickListId = RequiredChildNumber(root, "PickList_ID", kIdRange);
    const auto status =
        static_cast<std::int32_t>(RequiredChildNumber(root, "StatusCode", kStatusRange));

    // Only the answer that finishes the list may come without a line.
    const XmlCursor element = status == wire::kPickListFinished ? FindChildElement(root, "PickLine")
                                                                : RequiredElement(root, "PickLine");
    PickLine read;
    if (!element.isEmpty()) {
        read.PLID = RequiredChildNumber(element, "PLID", kIdRange);
        read.PS = RequiredChildNumber(element, "PS", kIdRange);
        read.SLID = RequiredChildNumber(element, "SLID", kIdRange);
        // The operator scans this code and picks this product.
        read.SLUI = RequiredChildText(element, "SLUI", TextRule::NotEmpty);
        read.PC = RequiredChildText(element, "PC", TextRule::NotEmpty);
        read.PCD = DecodedChildText(element, "PCD");
        read.SC = DecodedChildText(element, "SC");
        read.SCD = DecodedChildText(element, "SCD");
        read.GC = DecodedChildText(element, "GC");
        read.GD = DecodedChildText(element, "GD");
        read.CNO = OptionalChildNumber(element, "CNO", kIdOrNoneRange, 0);
        read.CAN = DecodedChildText(element, "CAN");
        read.QTP = static_cast<std::int32_t>(RequiredChildNumber(element, "QTP", kQuantityRange));
        read.INS = DecodedChildText(element, "INS");
        read.FSC = static_cast<std::int32_t>(OptionalChildNumber(element, "FSC", kStatusRange, 0));

        ForEachChildElement(FindChildElement(element, "PLM"), [&](const XmlCursor& child) {
            PickLineModification modification;
            modification.WOLID = AttributeInt64(child, "WOLID");
            // Kept as the unsigned 32-bit value the device has always stored.
            modification.MS = static_cast<std::uint32_t>(AttributeInt(child, "MS"));
            modification.MC = DecodedAttribute(child, "MC");
            modification.MD = DecodedAttribute(child, "MD");
            read.PLM.push_back(std::move(modification));
        });
        ForEachChildElement(FindChildElement(element, "PLE"), [&](const XmlCursor& child) {
            PickLineEmblem emblem;
            emblem.WOLID = AttributeInt64(child, "WOLID");
            emblem.EC = DecodedAttribute(child, "EC");
            emblem.ED = DecodedAttribute(child, "ED");
            read.PLE.push_back(std::move(emblem));
        });
    }
    read.StatusCode = status;

    // The answer is whole. The current line is refilled in place, so QtyPicked
    // keeps what the confirm picking screen stored.
    if (!doc.pickLineAnswer) {
        doc.pickLineAnswer = std::make_unique<PickLineAnswer>();
    }
    PickLineAnswer& answer = *doc.pickLineAnswer;
    answer.PickList_ID = pickListId;
    if (!answer.PickLine) {
        answer.PickLine = std::make_unique<PickLine>();
    }
    read.QtyPicked = answer.PickLine->QtyPicked;
    *answer.PickLine = std::move(read);
    // Written as the screens compare it, whatever blanks the answer had.
    answer.StatusCode = std::to_string(status);
    doc.currentLocationId = answer.PickLine->SLID;
}

} // namespace harvo

#include "messages/pick_list_web_service.h"

#include <memory>

#include "messages/answer_reading.h"
#include "messages/request_body_writer.h"
#include "shell/document/app_constants.h"
#include "shell/document/harvo_doc.h"
#include "storage/conversions.h"
#include "transport/xml_values.h"

namespace harvo {
namespace {

// The service counts these as 64-bit numbers; the device has always kept their
// low 32 bits.
std::int32_t LowWord(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

} // namespace

const MessageDefinition PickListWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionPickList),
    "\\Harvo_XML\\Log\\PickListRequest.xml",
    "\\Harvo_XML\\Log\\PickListResponse.xml",
};

PickListWebService::PickListWebService(CHarvoDoc& doc, IDialogHost& host,
                                       const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string PickListWebService::ComposeRequestBody() const {
    return BuildPickListRequest(doc(), config().namespaceBase);
}

void PickListWebService::ReadResponse(const XmlCursor& answerRoot) {
    ReadPickListAnswer(doc(), answerRoot);
}

std::string BuildPickListRequest(const CHarvoDoc& doc, std::string_view namespaceBase) {
    using LineEnd = RequestBodyWriter::LineEnd;
    RequestBodyWriter body(namespaceBase, PickListWebService::kDefinition.function->requestRoot);
    body.NumberElement("MobileDevice_ID", doc.mobileDeviceId);
    body.NumberElement("Stockroom_ID", doc.selectedStockroomId, LineEnd::LineFeed);
    if (doc.selectedAreaCode != AppConstants::strMinusOne) {
        body.TextElement("AreaCode", doc.selectedAreaCode, LineEnd::LineFeed);
    }
    return body.Finish();
}

void ReadPickListAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot) {
    const XmlCursor element = RequiredElement(answerRoot, "PickList");
    PickList read;
    read.PLID = RequiredAttributeNumber(element, "PLID", kIdRange);
    read.PLNR = RequiredAttributeNumber(element, "PLNR", kIdRange);
    read.QLM = static_cast<std::int32_t>(RequiredAttributeNumber(element, "QLM", kQuantityRange));
    read.QPM = static_cast<std::int32_t>(RequiredAttributeNumber(element, "QPM", kQuantityRange));
    // What is still to do cannot exceed the list: the overview shows the
    // difference as done.
    read.QL =
        static_cast<std::int32_t>(RequiredAttributeNumber(element, "QL", NumberRange{0, read.QLM}));
    read.QP =
        static_cast<std::int32_t>(RequiredAttributeNumber(element, "QP", NumberRange{0, read.QPM}));
    // No screen reads these two; the count keeps its low 32 bits, as it
    // always has on the device.
    read.QPL = LowWord(AttributeInt64(element, "QPL"));
    read.SC = DecodedAttribute(element, "SC");

    if (!doc.pickList) {
        doc.pickList = std::make_unique<PickList>();
    }
    *doc.pickList = std::move(read);
}

} // namespace harvo

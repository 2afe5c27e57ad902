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
    "PickListWebService.Error retrieving data from ws response",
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
    const MessageDefinition& definition = PickListWebService::kDefinition;
    ReadGuarded(doc, definition.readErrorText, [&] {
        const XmlCursor& root = answerRoot;
        std::unique_ptr<PickList> created;
        PickList* list = doc.pickList.get();
        if (list == nullptr) {
            created = std::make_unique<PickList>();
            list = created.get();
        }

        const XmlCursor element = FindChildElement(root, "PickList");
        list->PLID = AttributeInt64(element, "PLID");
        list->PLNR = AttributeInt64(element, "PLNR");
        list->QLM = AttributeInt(element, "QLM");
        list->QPM = LowWord(AttributeInt64(element, "QPM"));
        list->QL = LowWord(AttributeInt64(element, "QL"));
        list->QP = LowWord(AttributeInt64(element, "QP"));
        list->QPL = LowWord(AttributeInt64(element, "QPL"));
        list->SC = DecodedAttribute(element, "SC");

        if (created) {
            doc.pickList = std::move(created);
        }
    });
}

} // namespace harvo

// libFuzzer target for the handheld's answer path: the body of an HTTP answer
// goes through the charset decoding, the SOAP envelope, the answer document's
// checks and one message's reader, as the answer of a call does, without a
// network.
//
// Input: byte 0 picks the message (its answer root and reader), byte 1 the
// charset the Content-Type names; the rest is the answer's body.
//
// Oracles besides the sanitizers: a decoded answer is valid UTF-8; a reader
// either reads the answer or throws, and one that throws has changed nothing
// of the document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "messages/count_line_web_service.h"
#include "messages/pick_line_and_quantity_web_service.h"
#include "messages/pick_list_web_service.h"
#include "messages/settings_web_service.h"
#include "messages/stocked_items_web_service.h"
#include "messages/stockroom_location_web_service.h"
#include "messages/unique_stock_item_web_service.h"
#include "shell/document/harvo_doc.h"
#include "storage/utf8_text.h"
#include "transport/answer_charset.h"
#include "transport/answer_document.h"
#include "transport/soap_answer.h"

namespace {

using harvo::CHarvoDoc;
using harvo::XmlCursor;

struct Message {
    const harvo::MessageDefinition& definition;
    void (*read)(CHarvoDoc&, const XmlCursor&);
};

const Message kMessages[] = {
    {harvo::SettingsWebService::kDefinition, harvo::ReadSettingsAnswer},
    {harvo::PickListWebService::kDefinition, harvo::ReadPickListAnswer},
    {harvo::PickLineAndQuantityWebService::kDefinition, harvo::ReadPickLineAndQuantityAnswer},
    {harvo::StockroomLocationWebService::kDefinition, harvo::ReadStockroomLocationAnswer},
    {harvo::CountLineWebService::kDefinition, harvo::ReadCountLineAnswer},
    {harvo::StockedItemsWebService::kDefinition, harvo::ReadStockedItemsAnswer},
    {harvo::UniqueStockItemWebService::kDefinition, harvo::ReadUniqueStockItemAnswer},
};

constexpr std::string_view kContentTypes[] = {
    "text/xml; charset=utf-8", "text/xml", "text/xml; charset=ISO-8859-1",
    "text/xml; charset=windows-1252", "text/xml; charset=utf-16"};

// Nothing of any answer in a document that no answer has filled yet.
bool Untouched(const CHarvoDoc& doc) {
    return !doc.settings && !doc.pickList && !doc.pickLineAnswer && !doc.stockroomLocation &&
           !doc.countLine && !doc.stockedItems && !doc.acceptedUniqueItems &&
           doc.mobileDeviceId == -1 && doc.currentLocationId == -1 && doc.targetLocationId == -1 &&
           doc.stockReservationPerGradeId == -1;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "answer_fuzzer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const Message& message = kMessages[data[0] % std::size(kMessages)];
    const std::string_view contentType = kContentTypes[data[1] % std::size(kContentTypes)];
    std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::optional<std::string> text = harvo::AnswerToUtf8(std::move(body), contentType);
    if (!text) {
        return 0;
    }
    if (!harvo::IsValidUtf8(*text)) {
        Fail("a decoded answer is not valid UTF-8");
    }
    harvo::SoapAnswer envelope = harvo::SoapAnswer::Read(*text);
    if (envelope.kind() != harvo::SoapAnswer::Kind::Result) {
        return 0;
    }
    const harvo::AnswerDocument checked = harvo::AnswerDocument::Check(
        std::move(envelope.returnValue()), message.definition.function->answerRoot);
    if (!checked.readable()) {
        return 0;
    }
    CHarvoDoc doc;
    if (!Untouched(doc)) {
        Fail("a new document is not empty");
    }
    try {
        message.read(doc, checked.root());
    } catch (const std::exception&) {
        if (!Untouched(doc)) {
            Fail("a refused answer changed the document");
        }
    }
    return 0;
}

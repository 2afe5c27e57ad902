// The answer path of the handheld beside a plain pugixml parse of the same
// text, for stocked items answers from 100 KB to 10 MB: the answer's code page
// checked, the envelope read, the answer document checked, un-escaped and
// logged, and its lines read into the document's records. The anchor parses
// the envelope and the answer document in it with pugixml, timed on a warm
// heap. Interleaved rounds, medians; then the peak memory of the path for an answer of about 8.7 MB
// above what the process held before it, against the answer's size.
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "messages/stocked_items_web_service.h"
#include "shell/document/harvo_doc.h"
#include "storage/device_folder.h"
#include "storage/file_helpers.h"
#include "support/bench_paths.h"
#include "support/pair_report.h"
#include "support/silent_dialog_host.h"
#include "transport/answer_charset.h"
#include "transport/soap_answer.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace {

using namespace harvo;
using Clock = std::chrono::steady_clock;

// The envelope harvo-server writes around an answer document.
std::string Envelope(const std::string& document) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
           "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
           "<ns0:processRequestResponse xmlns:ns0=\"urn:ZEV\"><returnValue>" +
           EscapeXmlMarkup(std::string(wire::kAnswerDeclaration) + document) +
           "</returnValue></ns0:processRequestResponse></env:Body></env:Envelope>";
}

// A stocked items answer of about `bytes` bytes.
std::string StockedItemsAnswer(std::size_t bytes) {
    const std::string head = "<HarvoStockedItemsResponse xmlns=\"http://harvo.org/webservice/"
                             "generated/xmlbindings/Harvo/HarvoStockedItemsResponse\">"
                             "<StockroomLocationUnique_ID xmlns=\"\">A-01-01</"
                             "StockroomLocationUnique_ID><MoveItemLines xmlns=\"\">";
    const std::string tail = "</MoveItemLines></HarvoStockedItemsResponse>";
    const std::string line = "<MoveItemLine xmlns=\"\" SRG=\"12345\" PC=\"JKT100\" "
                             "PCD=\"Jacket &amp;amp; hood\" SC=\"M\" SCD=\"Medium\" GC=\"A\" "
                             "GD=\"First grade\" CNO=\"0\" CAN=\"\" CUO=\"\" QUN=\"24\" "
                             "QUM=\"3\" QNU=\"1\" QUC=\"0\"/>";
    const std::size_t escapedLine = EscapeXmlMarkup(line).size();
    std::string body = head;
    for (std::size_t size = Envelope(head + tail).size(); size < bytes; size += escapedLine) {
        body += line;
    }
    return Envelope(body + tail);
}

// The handheld's path from the received bytes to the records.
bool HarvoPath(StockedItemsWebService& message, std::string bytes) {
    std::optional<std::string> text = AnswerToUtf8(std::move(bytes), "text/xml; charset=utf-8");
    if (!text) {
        return false;
    }
    SoapAnswer envelope = SoapAnswer::Read(*text);
    if (envelope.kind() != SoapAnswer::Kind::Result) {
        return false;
    }
    return message.CheckAnswer(*text, envelope.returnValue(), message.ResponseLogPath(),
                               CallMode::Normal) == WebServiceBase::AnswerCheck::Read;
}

// The anchor: pugixml parses the envelope, then the answer document that its
// returnValue holds, each with its default options.
bool PugixmlParse(const std::string& answer) {
    pugi::xml_document envelope;
    if (!envelope.load_buffer(answer.data(), answer.size())) {
        return false;
    }
    const char* document =
        envelope.document_element().first_child().first_child().child("returnValue").child_value();
    pugi::xml_document parsed;
    return static_cast<bool>(parsed.load_string(document));
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    const auto device = bench::FreshFolder("answer-path");
    SetDeviceRoot(device);
    EnsureDataFolders("");
    CHarvoDoc doc;
    bench::SilentDialogHost host;
    const ServiceConfig config;

    struct Size {
        const char* name;
        std::size_t bytes;
        int rounds;
    };
    const Size sizes[] = {
        {"100 KB", 100'000, 200}, {"1 MB", 1'000'000, 40}, {"10 MB", 10'000'000, 8}};
    bool failed = false;
    for (const Size& size : sizes) {
        const std::string answer = StockedItemsAnswer(size.bytes);
        std::vector<double> harvo;
        std::vector<double> pugixml;
        std::size_t lines = 0;
        for (int round = 0; round < size.rounds; ++round) {
            auto start = Clock::now();
            {
                StockedItemsWebService message(doc, host, config);
                failed |= !HarvoPath(message, answer);
            }
            harvo.push_back(MillisecondsSince(start));
            lines = doc.stockedItems ? doc.stockedItems->MoveItemLines.size() : 0;

            // The path gives a large answer's memory back to the system at
            // its end; the anchor is timed at its best, on a heap that one
            // parse of the same answer has just warmed.
            failed |= !PugixmlParse(answer);
            start = Clock::now();
            failed |= !PugixmlParse(answer);
            pugixml.push_back(MillisecondsSince(start));
        }
        bench::PrintPair(std::string("answer path of ") + size.name + " (" + std::to_string(lines) +
                             " lines) / pugixml parses",
                         bench::Median(harvo), bench::Median(pugixml), "ms", 2.0);
    }

    // Peak memory: the answer as it arrived is held before the path starts.
    {
        std::string answer = StockedItemsAnswer(8'700'000);
        const double size = static_cast<double>(answer.size()) / (1024.0 * 1024.0);
        doc.stockedItems.reset();
        bench::ResetPeakResident();
        const double before = bench::ResidentMiB(getpid());
        {
            StockedItemsWebService message(doc, host, config);
            failed |= !HarvoPath(message, std::move(answer));
        }
        const double peak = bench::ResidentMiB(getpid(), "VmHWM") - before;
        bench::PrintPair("peak memory reading an 8.7 MB answer / the answer's size", peak, size,
                         "MiB", 4.0);
    }
    if (failed || host.messageBoxes() != 0) {
        std::printf("an answer was not read\n");
    }
    std::error_code ec;
    std::filesystem::remove_all(device, ec);
    return failed ? 1 : 0;
}

// The handheld's cost of one service call against the network work it does,
// in one run with interleaved rounds and medians:
//   - one whole settings call (reachability check, probe, request, reading of
//     the answer into the document, logs) against harvo-server, and the same
//     call against a gSOAP server answering the same document, each paired
//     with one gSOAP client call to that gSOAP server;
//   - the transport alone (check, probe, request) against harvo-server,
//     paired with one gSOAP client call to the same harvo-server.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "messages/service_header.h"
#include "messages/service_message_runner.h"
#include "messages/settings_web_service.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "storage/device_folder.h"
#include "storage/file_helpers.h"
#include "support/bench_warehouse.h"
#include "support/gsoap_anchor.h"
#include "support/pair_report.h"
#include "support/silent_dialog_host.h"
#include "transport/http_exchange.h"
#include "transport/soap_envelope.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace {

using namespace harvo;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 400;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

SoapEnvelope RequestEnvelope(const std::string& header, const std::string& body) {
    SoapEnvelope envelope;
    envelope.BeginEnvelope();
    envelope.BeginBody();
    envelope.BodyStartElement(wire::kOperationName, wire::kServiceNamespace, wire::kServicePrefix);
    envelope.BodyElement(wire::kHeaderParameter, std::nullopt, std::nullopt, EscapeXmlText(header));
    envelope.BodyElement(wire::kBodyParameter, std::nullopt, std::nullopt, EscapeXmlText(body));
    envelope.BodyEndElement(wire::kOperationName, wire::kServicePrefix);
    envelope.EndBody();
    envelope.EndEnvelope();
    envelope.Assemble();
    return envelope;
}

} // namespace

int main() {
    const std::filesystem::path device =
        std::filesystem::temp_directory_path() /
        ("harvo-bench-device-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(device);
    SetDeviceRoot(device);
    EnsureDataFolders("");

    bench::BenchWarehouse warehouse;
    CHarvoDoc doc;
    doc.plantCode = "DEMO";
    doc.pdaCode = "HH01";
    doc.hostIP = "127.0.0.1";
    doc.portNumber = std::to_string(warehouse.port());
    doc.languageName = "English";
    doc.showScreenKeyboard = "N";
    bench::SilentDialogHost host;
    const ServiceConfig config;
    ServiceMessageRunner runner(doc, host, config);

    const std::string header = BuildServiceHeaderText(doc, config.namespaceBase,
                                                      *SettingsWebService::kDefinition.function);
    const std::string body = BuildSettingsRequest(doc, config.namespaceBase);
    std::string answer;
    if (!bench::GsoapCall(warehouse.url(), header, body, answer) || answer.empty()) {
        std::fprintf(stderr, "harvo-server did not answer the gSOAP client\n");
        return 1;
    }
    bench::GsoapServer anchor(answer);
    const SoapEnvelope envelope = RequestEnvelope(header, body);
    // The same call against the gSOAP server: the handheld's own cost beside
    // gSOAP's, with one server for both.
    // The address under test is the gSOAP server's; the saved settings, which
    // every call writes back, stay those of the other document, so the
    // settings file does not change between the two.
    CHarvoDoc anchorDoc;
    anchorDoc.plantCode = doc.plantCode;
    anchorDoc.pdaCode = doc.pdaCode;
    anchorDoc.hostIP = doc.hostIP;
    anchorDoc.portNumber = doc.portNumber;
    anchorDoc.languageName = doc.languageName;
    anchorDoc.showScreenKeyboard = doc.showScreenKeyboard;
    anchorDoc.useEditedSettings = true;
    anchorDoc.editHostIP = doc.hostIP;
    anchorDoc.editPortNumber = anchor.url().substr(anchor.url().rfind(':') + 1);
    anchorDoc.editPortNumber.pop_back();
    ServiceMessageRunner anchorRunner(anchorDoc, host, config);
    std::vector<double> wholeCallToGsoap;

    std::vector<double> wholeCall;
    std::vector<double> gsoapCall;
    std::vector<double> transport;
    std::vector<double> gsoapToHarvo;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        failures +=
            runner.RunServiceMessage(MessageKind::Settings, CallMode::Normal, doc.warPath) ? 0 : 1;
        wholeCall.push_back(MillisecondsSince(start));

        start = Clock::now();
        failures +=
            anchorRunner.RunServiceMessage(MessageKind::Settings, CallMode::Normal, doc.warPath)
                ? 0
                : 1;
        wholeCallToGsoap.push_back(MillisecondsSince(start));

        std::string returned;
        start = Clock::now();
        failures += bench::GsoapCall(anchor.url(), header, body, returned) ? 0 : 1;
        gsoapCall.push_back(MillisecondsSince(start));

        start = Clock::now();
        {
            HttpExchange exchange(config);
            const bool ok = exchange.Connect(warehouse.url()) == Status::Ok &&
                            exchange.Post(SoapEnvelope()) == Status::Ok &&
                            exchange.Post(envelope, wire::kSoapAction) == Status::Ok;
            failures += ok ? 0 : 1;
            exchange.Close();
        }
        transport.push_back(MillisecondsSince(start));

        start = Clock::now();
        failures += bench::GsoapCall(warehouse.url(), header, body, returned) ? 0 : 1;
        gsoapToHarvo.push_back(MillisecondsSince(start));
    }
    std::printf("%d interleaved rounds on loopback, medians; %d failed calls\n", kRounds, failures);
    std::printf("whole call: the reachability check on a connection of its own, then the probe "
                "and the request on another (2 connections, 2 requests), the answer read into "
                "the document, the logs written; transport: the same without reading and logs; "
                "gSOAP call: 1 connection, 1 request, the return value read; %s\n",
                anchor.Describe().c_str());
    bench::PrintPair("one whole settings call / one gSOAP call to gSOAP", bench::Median(wholeCall),
                     bench::Median(gsoapCall), "ms", 3.0);
    bench::PrintPair("the same call to the gSOAP server / one gSOAP call to it",
                     bench::Median(wholeCallToGsoap), bench::Median(gsoapCall), "ms", 3.0);
    bench::PrintPair("transport (check+probe+request) / gSOAP client to harvo-server",
                     bench::Median(transport), bench::Median(gsoapToHarvo), "ms", 0);
    std::error_code ec;
    std::filesystem::remove_all(device, ec);
    return failures == 0 ? 0 : 1;
}

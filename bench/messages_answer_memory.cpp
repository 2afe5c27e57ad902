// Peak memory of the handheld reading one large answer, measured against the
// idle process: a settings answer whose plant name fills it, a stocked items
// answer of many lines and one of lines as short as an answer may hold, each
// of 66,000,000 bytes (under the 64 MiB limit). The service runs in a child process of its own and
// each reading in a fresh child, so neither the server's copy nor heap left over from an earlier
// case counts. Counter "peak_per_answer_byte" is the peak growth of the resident set divided by the
// answer's size.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "messages/service_message_runner.h"
#include "shell/document/dialog_host.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "storage/device_folder.h"
#include "storage/file_helpers.h"
#include "support/fixed_answer_server.h"
#include "wire/service_constants.h"
#include "wire/xml_escape.h"

namespace {

constexpr std::size_t kAnswerBytes = 66'000'000;

class SilentDialogHost final : public harvo::IDialogHost {
public:
    void ShowMessageBox(const std::string&, const std::string&, harvo::MessageIcon) override {
        ++failures;
    }
    void ShowSelfClosingMessage(const std::string&, const std::string&) override {}
    bool AskQuestion(const std::string&, const std::string&, const std::string&, const std::string&,
                     harvo::QuestionDefault) override {
        return true;
    }
    void ShowInstructions(const std::string&, const std::string&, const std::string&) override {}
    bool AskPassword(const harvo::PasswordPrompt&) override { return false; }
    void BeginBusy() override {}
    void EndBusy() override {}
    void PlayCue(harvo::Cue) override {}

    int failures = 0;
};

std::string Envelope(const std::string& document) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
           "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
           "<ns0:processRequestResponse xmlns:ns0=\"urn:ZEV\"><returnValue>" +
           harvo::EscapeXmlMarkup(std::string(harvo::wire::kAnswerDeclaration) + document) +
           "</returnValue></ns0:processRequestResponse></env:Body></env:Envelope>";
}

// A settings answer whose plant name makes the envelope exactly kAnswerBytes.
std::string HugePlantName() {
    const auto around = [](std::size_t nameLength) {
        return Envelope("<HarvoSettingsResponse xmlns=\"http://harvo.org/x\"><Settings xmlns=\"\" "
                        "USLA=\"1\" SRID=\"1\" AREA=\"A\" MDID=\"5087\"/><Plant xmlns=\"\" "
                        "PID=\"1\" PN=\"" +
                        std::string(nameLength, 'N') + "\"/></HarvoSettingsResponse>");
    };
    const std::size_t overhead = around(0).size();
    return around(kAnswerBytes - overhead);
}

// A stocked items answer of as many lines as fill kAnswerBytes.
std::string ManyLines() {
    const std::string head = "<HarvoStockedItemsResponse xmlns=\"http://harvo.org/x\">"
                             "<StockroomLocationUnique_ID xmlns=\"\">A-01-01</"
                             "StockroomLocationUnique_ID><MoveItemLines xmlns=\"\">";
    const std::string tail = "</MoveItemLines></HarvoStockedItemsResponse>";
    const std::string line = "<MoveItemLine xmlns=\"\" SRG=\"12345\" PC=\"JKT100\" SC=\"M\" "
                             "GC=\"A\" PCD=\"Jacket &amp;amp; hood\" QNU=\"24\" QUN=\"3\" "
                             "QUM=\"1\"/>";
    const std::size_t overhead = Envelope(head + tail).size();
    const std::size_t escapedLine = harvo::EscapeXmlMarkup(line).size();
    std::string body = head;
    const std::size_t lines = (kAnswerBytes - overhead) / escapedLine;
    body.reserve(head.size() + lines * line.size() + tail.size());
    for (std::size_t i = 0; i < lines; ++i) {
        body += line;
    }
    std::string answer = Envelope(body + tail);
    // The last few bytes: blanks after the envelope's end tag.
    answer.append(kAnswerBytes - answer.size(), ' ');
    return answer;
}

// A stocked items answer of short lines, about as dense as an answer may be
// (some 64 bytes per element of the document), as many as fill kAnswerBytes.
std::string DensestLines() {
    const std::string head = "<HarvoStockedItemsResponse xmlns=\"http://harvo.org/x\">"
                             "<MoveItemLines xmlns=\"\">";
    const std::string tail = "</MoveItemLines></HarvoStockedItemsResponse>";
    const std::string entry =
        "<M SRG=\"12345\" PC=\"JKT10\" SC=\"M\" GC=\"A\" QNU=\"24\" QUN=\"3\" "
        "QUM=\"1\"/>";
    const std::size_t overhead = Envelope(head + tail).size();
    const std::size_t entries = (kAnswerBytes - overhead) / harvo::EscapeXmlMarkup(entry).size();
    std::string body = head;
    body.reserve(head.size() + entries * entry.size() + tail.size());
    for (std::size_t i = 0; i < entries; ++i) {
        body += entry;
    }
    std::string answer = Envelope(body + tail);
    answer.append(kAnswerBytes - answer.size(), ' ');
    return answer;
}

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

struct Reading {
    double peakBytes = 0;
    double seconds = 0;
    bool succeeded = false;
};

// Runs the message of `kind` in a fresh child against the service on `port`.
Reading ReadInChild(harvo::MessageKind kind, std::uint16_t port,
                    const std::filesystem::path& device) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        harvo::SetDeviceRoot(device);
        harvo::EnsureDataFolders("");
        harvo::CHarvoDoc doc;
        doc.plantCode = "DEMO";
        doc.pdaCode = "HH01";
        doc.hostIP = "127.0.0.1";
        doc.portNumber = std::to_string(port);
        doc.mobileDeviceId = 5087;
        doc.currentLocationId = 1;
        SilentDialogHost host;
        harvo::ServiceMessageRunner runner(doc, host, harvo::ServiceConfig{});
        // Peak and current resident set start level here.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long idle = StatusKilobytes("VmRSS:");
        const auto started = std::chrono::steady_clock::now();
        const bool ok =
            runner.RunServiceMessage(kind, harvo::CallMode::Normal, "zevgenericwebservice");
        Reading reading;
        reading.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        reading.peakBytes = static_cast<double>(StatusKilobytes("VmHWM:") - idle) * 1024.0;
        reading.succeeded = ok && host.failures == 0;
        [[maybe_unused]] const auto written = write(pipeFds[1], &reading, sizeof reading);
        _exit(0);
    }
    close(pipeFds[1]);
    Reading reading;
    if (read(pipeFds[0], &reading, sizeof reading) != sizeof reading) {
        reading = {};
    }
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return reading;
}

void MeasureAnswer(benchmark::State& state, harvo::MessageKind kind, std::string (*makeAnswer)()) {
    const harvo::bench::FixedAnswerServer server(makeAnswer());
    const std::uint16_t port = server.port();
    const std::filesystem::path device =
        std::filesystem::temp_directory_path() / ("harvo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(device);
    Reading reading;
    for (auto _ : state) {
        reading = ReadInChild(kind, port, device);
        state.SetIterationTime(reading.seconds);
    }
    std::filesystem::remove_all(device);
    if (!reading.succeeded) {
        state.SkipWithError("the answer was not read");
        return;
    }
    state.counters["peak_MB"] = reading.peakBytes / 1e6;
    state.counters["peak_per_answer_byte"] = reading.peakBytes / static_cast<double>(kAnswerBytes);
}

void BM_AnswerWithHugePlantName(benchmark::State& state) {
    MeasureAnswer(state, harvo::MessageKind::Settings, HugePlantName);
}
BENCHMARK(BM_AnswerWithHugePlantName)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_AnswerWithManyLines(benchmark::State& state) {
    MeasureAnswer(state, harvo::MessageKind::StockedItems, ManyLines);
}
BENCHMARK(BM_AnswerWithManyLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_AnswerOfDensestLines(benchmark::State& state) {
    MeasureAnswer(state, harvo::MessageKind::StockedItems, DensestLines);
}
BENCHMARK(BM_AnswerOfDensestLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

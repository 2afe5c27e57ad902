// The answer path of the handheld beside a plain pugixml parse of the same
// answer document, for stocked items answers from 100 KB to 10 MB: the
// answer's code page checked, the envelope read, the answer document checked,
// un-escaped and logged, and its lines read into the document's records, on
// the worker thread with the GUI's wait hook pumping the window's events on
// this one, as in the handheld. The anchor is bench_plain_parse: pugixml
// parses of the answer document, default options, in a process of its own
// started every round: its later parses on a heap of its own that the first
// one warmed, and, beside them, the first on the process's fresh heap.
// Interleaved rounds, medians.
//
// Then the peak memory of whole calls of a stocked items answer served from
// a process of its own, above what the calling process held before it, in a
// fresh process per size: one call, and a second call of as large an answer
// while the first one's records are still held, each against the answer's
// size.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#if HARVO_BENCH_WINDOW_PUMP
#include <QApplication>
#include <QWidget>

#include "shell/frame/window_pump.h"
#endif

#include "messages/service_message_runner.h"
#include "messages/stocked_items_web_service.h"
#include "shell/document/harvo_doc.h"
#include "shell/document/message_runner.h"
#include "storage/device_folder.h"
#include "storage/file_helpers.h"
#include "support/bench_paths.h"
#include "support/fixed_answer_server.h"
#include "support/pair_report.h"
#include "support/program_output.h"
#include "support/silent_dialog_host.h"
#include "transport/answer_charset.h"
#include "transport/background_work.h"
#include "transport/curl_library.h"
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
           EscapeXmlMarkup(document) +
           "</returnValue></ns0:processRequestResponse></env:Body></env:Envelope>";
}

// A stocked items answer document whose envelope is about `bytes` bytes.
std::string StockedItemsDocument(std::size_t bytes) {
    const std::string head = std::string(wire::kAnswerDeclaration) +
                             "<HarvoStockedItemsResponse xmlns=\"http://harvo.org/webservice/"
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
    return body + tail;
}

// The handheld's path from the received bytes to the records, with the
// steps on the worker thread as a call runs them.
bool HarvoPath(StockedItemsWebService& message, const std::function<void()>& hook,
               std::string bytes) {
    std::optional<std::string> text = AnswerToUtf8(std::move(bytes), "text/xml; charset=utf-8");
    if (!text) {
        return false;
    }
    SoapAnswer envelope;
    RunWhileWaiting(hook, [&] { envelope = SoapAnswer::Read(*text); });
    if (envelope.kind() != SoapAnswer::Kind::Result) {
        return false;
    }
    return message.CheckAnswer(*text, envelope.returnValue(), message.ResponseLogPath(),
                               CallMode::Normal) == WebServiceBase::AnswerCheck::Read;
}

constexpr int kParsesPerProcess = 4;

// Milliseconds of each of kParsesPerProcess plain parses of the file in one
// fresh process.
std::vector<double> PlainParses(const std::filesystem::path& file) {
    const std::string output =
        bench::ProgramOutput({(bench::ProgramFolder() / "bench_plain_parse").string(), file,
                              std::to_string(kParsesPerProcess)});
    std::vector<double> parses;
    const char* at = output.c_str();
    double milliseconds = 0;
    int used = 0;
    while (std::sscanf(at, "parsed in %lf ms\n%n", &milliseconds, &used) == 1 && used > 0) {
        parses.push_back(milliseconds);
        at += used;
        used = 0;
    }
    if (parses.size() != kParsesPerProcess) {
        throw std::runtime_error("bench_plain_parse said: " + output);
    }
    return parses;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

struct Peaks {
    double first = 0;
    double second = 0;
    bool read = false;
};

// Two stocked items calls against the server on `port`, in a fresh process:
// the peak growth of its resident set over its idle level during the first
// call, and during a second one while the first one's records are held.
Peaks CallTwiceInChild(std::uint16_t port, const std::filesystem::path& device) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        SetDeviceRoot(device);
        CHarvoDoc doc;
        doc.plantCode = "DEMO";
        doc.pdaCode = "HH01";
        doc.hostIP = "127.0.0.1";
        doc.portNumber = std::to_string(port);
        doc.mobileDeviceId = 5087;
        doc.currentLocationId = 1;
        bench::SilentDialogHost host;
        ServiceConfig config;
        // The reading runs on the worker thread, as with the GUI's hook.
        config.whileWaiting = [] {};
        ServiceMessageRunner runner(doc, host, config);
        // The handheld loads the HTTP library once it has started, before
        // any call; so does this process, before its idle level is taken.
        if (CurlLibrary::Get() == nullptr) {
            ::_exit(1);
        }
        // Peak and current resident set start level here.
        bench::ResetPeakResident();
        const long idle = StatusKilobytes("VmRSS:");
        Peaks peaks;
        bool ok = runner.RunServiceMessage(MessageKind::StockedItems, CallMode::Normal,
                                           "zevgenericwebservice");
        peaks.first = static_cast<double>(StatusKilobytes("VmHWM:") - idle) / 1024.0;
        const bool held = doc.stockedItems && !doc.stockedItems->MoveItemLines.empty();
        bench::ResetPeakResident();
        ok = ok && held &&
             runner.RunServiceMessage(MessageKind::StockedItems, CallMode::Normal,
                                      "zevgenericwebservice");
        peaks.second = static_cast<double>(StatusKilobytes("VmHWM:") - idle) / 1024.0;
        peaks.read = ok && host.messageBoxes() == 0;
        [[maybe_unused]] const auto written = ::write(pipeFds[1], &peaks, sizeof peaks);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Peaks peaks;
    if (::read(pipeFds[0], &peaks, sizeof peaks) != sizeof peaks) {
        peaks = {};
    }
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return peaks;
}

// Peak memory of whole calls against the answer's size; false when a call
// failed.
bool MemoryPairs(const std::filesystem::path& device) {
    bool read = true;
    for (const std::size_t bytes : {std::size_t{8'700'000}, std::size_t{66'000'000}}) {
        const std::string answer = Envelope(StockedItemsDocument(bytes));
        const double size = static_cast<double>(answer.size()) / (1024.0 * 1024.0);
        const std::string label = std::to_string(bytes / 100'000 / 10.0).substr(0, 4) + " MB";
        const bench::FixedAnswerServer server(answer);
        const Peaks peaks = CallTwiceInChild(server.port(), device);
        read = read && peaks.read;
        bench::PrintPair("peak of a whole call of a " + label + " answer / its size", peaks.first,
                         size, "MiB", 4.0);
        bench::PrintPair("peak of a second " + label + " answer, the first held / its size",
                         peaks.second, size, "MiB", 4.0);
    }
    return read;
}

} // namespace

int main(int argc, char** argv) {
    const auto device = bench::FreshFolder("answer-path");
    SetDeviceRoot(device);
    EnsureDataFolders("");

    // Forked before the window's library starts threads of its own.
    std::printf("memory: stocked items calls in a fresh process (check, probe, request, reading) "
                "against a process of its own serving the answer; peaks over the idle process, "
                "its HTTP library loaded\n");
    bool failed = !MemoryPairs(device);

#if HARVO_BENCH_WINDOW_PUMP
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QWidget window;
    window.resize(240, 320);
    window.show();
    const std::function<void()> hook = [] { PumpWindowEvents(); };
    const char* hookName = "the GUI's wait hook pumping the events of a shown window";
#else
    (void)argc;
    (void)argv;
    const std::function<void()> hook = [] {};
    const char* hookName = "an empty wait hook (built without the GUI)";
#endif
    CHarvoDoc doc;
    bench::SilentDialogHost host;
    ServiceConfig config;
    config.whileWaiting = hook;
    // Without a hook every step runs on the calling thread.
    const ServiceConfig plainConfig;
    std::printf("answer path: in this process, on the worker thread with %s, after the rounds "
                "before it; anchor: %d pugixml parses (default options) of the answer document "
                "from memory in a process of its own each round, its first parse on a fresh "
                "heap, the others on its warm heap\n",
                hookName, kParsesPerProcess);

    struct Size {
        const char* name;
        std::size_t bytes;
        int rounds;
    };
    const Size sizes[] = {
        {"100 KB", 100'000, 200}, {"1 MB", 1'000'000, 40}, {"10 MB", 10'000'000, 8}};
    for (const Size& size : sizes) {
        const std::string document = StockedItemsDocument(size.bytes);
        const std::string answer = Envelope(document);
        const auto file = device / "answer-document.xml";
        std::ofstream(file, std::ios::binary) << document;
        std::vector<double> harvo;
        std::vector<double> unhooked;
        std::vector<double> warm;
        std::vector<double> fresh;
        std::size_t lines = 0;
        for (int round = 0; round < size.rounds; ++round) {
            const auto start = Clock::now();
            {
                StockedItemsWebService message(doc, host, config);
                failed |= !HarvoPath(message, hook, answer);
            }
            harvo.push_back(MillisecondsSince(start));
            lines = doc.stockedItems ? doc.stockedItems->MoveItemLines.size() : 0;
            const auto alone = Clock::now();
            {
                StockedItemsWebService message(doc, host, plainConfig);
                failed |= !HarvoPath(message, {}, answer);
            }
            unhooked.push_back(MillisecondsSince(alone));
            const std::vector<double> parses = PlainParses(file);
            fresh.push_back(parses.front());
            warm.insert(warm.end(), parses.begin() + 1, parses.end());
        }
        const std::string what = std::string("answer path of ") + size.name;
        bench::PrintPair(what + " (" + std::to_string(lines) + " lines) / a plain parse",
                         bench::Median(harvo), bench::Median(warm), "ms", 3.0);
        bench::PrintPair(what + " / a plain parse on a fresh heap", bench::Median(harvo),
                         bench::Median(fresh), "ms", 0);
        bench::PrintPair(what + " / the path on this thread, no hook", bench::Median(harvo),
                         bench::Median(unhooked), "ms", 0);
    }
    if (failed || host.messageBoxes() != 0) {
        std::printf("an answer was not read\n");
    }
    std::error_code ec;
    std::filesystem::remove_all(device, ec);
    return failed ? 1 : 0;
}

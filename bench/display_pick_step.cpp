// The operator's step on the real harvo binary: on an Xvfb display of its own
// without a window manager, keys go out through XTEST as a scanner's would.
// For every line of a long pick list the location is scanned and the
// quantity typed and checked; the clock then runs from the Enter that
// confirms the quantity to the last drawing of the screen for the next line
// (nothing drawn for kQuiet after it). Paired with the same confirmation of a
// pick line of another list in progress, by the demo's device HH02, sent by
// a gSOAP client to the same harvo-server and committed there: one call after
// every fifth step, while the screen is still. The resident memory of the
// client is read at the 100th and the last line.
//
// HARVO_BENCH_LINES sets the number of lines (5000 by default);
// HARVO_BENCH_SHOTS names a folder for screenshots of the first steps.
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "storage/device_folder.h"
#include "storage/settings_file.h"
#include "support/bench_paths.h"
#include "support/bench_warehouse.h"
#include "support/child_process.h"
#include "support/gsoap_anchor.h"
#include "support/pair_report.h"
#include "support/virtual_display.h"

namespace {

using namespace harvo;
using namespace harvo::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Where the confirm picking screen shows the location to go to, and its save
// button, in pixels of the window.
struct Area {
    int x, y, width, height;
};
constexpr Area kLocation{0, 60, 236, 22};
constexpr Area kSaveButton{44, 252, 34, 32};
// A screen still for this long has drawn the step; the text cursor blinks
// far less often.
constexpr auto kQuiet = 20ms;
constexpr int kStepsPerAnchorCall = 5;

int LineCount() {
    const char* lines = std::getenv("HARVO_BENCH_LINES");
    return lines != nullptr && std::atoi(lines) > 1 ? std::atoi(lines) : 5000;
}

std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + " xmlns=\"\">" + value + "</" + name + ">";
}

std::uint64_t Hash(VirtualDisplay& display, Window window, const Area& area) {
    return display.HashArea(window, area.x, area.y, area.width, area.height);
}

bool WaitForChange(VirtualDisplay& display, Window window, const Area& area, std::uint64_t before) {
    return display.WaitForAreaChange(window, area.x, area.y, area.width, area.height, before, 20s);
}

} // namespace

int main() {
    const int lines = LineCount();
    const char* shots = std::getenv("HARVO_BENCH_SHOTS");
    const int anchorCalls = std::max(1, lines / kStepsPerAnchorCall);
    BenchWarehouse warehouse(lines + 1, BenchWarehouse::Lists::One, anchorCalls);

    // The device's settings point at the warehouse; the keyboard stays down.
    const auto device = FreshFolder("pick-step");
    SetDeviceRoot(device);
    WriteSettingsFile("", "English", "N", "DEMO", "HH01", "127.0.0.1",
                      std::to_string(warehouse.port()), "", "Y", "0");

    VirtualDisplay display;
    ChildProcess harvo({(bench::ProgramFolder() / "harvo").string(), "--device", device.string()},
                       {"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"});
    const Window window = display.WaitForMappedWindow(20s);
    if (window == 0 || !display.WaitForDamage(20s)) {
        std::fprintf(stderr, "harvo showed no window\n");
        return 1;
    }
    display.FocusWindow(window);
    const auto shot = [&](const std::string& name) {
        if (shots != nullptr) {
            display.SaveScreenshot(window, std::string(shots) + "/" + name + ".ppm");
        }
    };
    shot("0-start");
    // Start screen, stockroom and area (MAIN, A by default), pick list: each
    // Enter leads to a screen that shows something else where the location
    // will be.
    for (const char* stage : {"1-stock-area", "2-pick-list", "3-first-line"}) {
        const std::uint64_t before = Hash(display, window, kLocation);
        display.DiscardDamage();
        display.TapKey(XK_Return);
        if (!WaitForChange(display, window, kLocation, before)) {
            std::fprintf(stderr, "%s did not show\n", stage);
            return 1;
        }
        shot(stage);
    }

    // The anchor: the confirmation the handheld sends, from a gSOAP client.
    const std::string header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><ZEVServiceHeader  "
        "xmlns=\"http://harvo.org/webservice/generated/xmlbindings/ZEVServiceHeader\">" +
        Element("function", "HARVOPICKLINEANDQUANTITY") + Element("customer", "DEMO") +
        Element("webuser", BenchWarehouse::kAnchorDeviceCode) + "</ZEVServiceHeader>";
    const std::int64_t locationIds[2] = {warehouse.LocationId(BenchWarehouse::PickLocation(2)),
                                         warehouse.LocationId(BenchWarehouse::PickLocation(1))};
    const auto anchorBody = [&](int line) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
               "<HarvoPickLineAndQuantityRequest  xmlns=\"http://harvo.org/webservice/generated/"
               "xmlbindings/Harvo/HarvoPickLineAndQuantityRequest\">" +
               Element("MobileDevice_ID", std::to_string(BenchWarehouse::kAnchorDevice)) +
               Element("PickList_ID", std::to_string(BenchWarehouse::kAnchorList)) +
               "\n<PickedLine xmlns=\"\"  PickingSequence_ID=\"" + std::to_string(line * 10) +
               "\" StockroomLocation_ID=\"" + std::to_string(locationIds[line % 2]) +
               "\" QtyPicked=\"1\"/></HarvoPickLineAndQuantityRequest>";
    };
    std::vector<double> anchor;
    int refused = 0;
    std::string answer;
    const std::string logBefore = warehouse.RequestLog();

    std::vector<double> steps;
    // To the first change of the location's pixels seen, for comparison,
    // and to the first drawing of the step; the drawings of each step.
    std::vector<double> firstChange;
    std::vector<double> firstDrawing;
    std::vector<double> drawings;
    double residentAt100 = 0;
    for (int line = 1; line <= lines; ++line) {
        // The location's letters go out as lower-case keys: the scan is
        // compared without regard to case.
        const std::uint64_t saveDisabled = Hash(display, window, kSaveButton);
        display.Type(BenchWarehouse::PickLocation(line));
        display.TapKey(XK_Return);
        display.Type("1");
        display.TapKey(XK_Return);
        // The save button lights up once the quantity has passed its check.
        if (!WaitForChange(display, window, kSaveButton, saveDisabled)) {
            std::fprintf(stderr, "line %d: the quantity was not accepted\n", line);
            shot("fail");
            return 1;
        }
        if (line == 1) {
            shot("4-checked");
        }
        const std::uint64_t before = Hash(display, window, kLocation);
        display.DiscardDamage();
        const auto started = Clock::now();
        display.TapKey(XK_Return);
        if (!WaitForChange(display, window, kLocation, before)) {
            std::fprintf(stderr, "line %d: the next line was not drawn\n", line);
            shot("fail");
            return 1;
        }
        firstChange.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        const auto drawn = display.WaitForStill(kQuiet, 20s);
        steps.push_back(std::chrono::duration<double, std::milli>(drawn - started).count());
        firstDrawing.push_back(
            std::chrono::duration<double, std::milli>(display.firstDamage() - started).count());
        drawings.push_back(display.damageReports());
        if (line % kStepsPerAnchorCall == 0 && static_cast<int>(anchor.size()) < anchorCalls) {
            const int anchorLine = static_cast<int>(anchor.size()) + 1;
            const auto call = Clock::now();
            const bool ok = GsoapCall(warehouse.url(), header, anchorBody(anchorLine), answer);
            anchor.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - call).count());
            // A refused request is answered with a code; it commits nothing.
            refused += ok && answer.find("<Code") == std::string::npos ? 0 : 1;
        }
        if (line == 1) {
            shot("5-second-line");
        }
        if (line == 100) {
            residentAt100 = ResidentMiB(harvo.pid());
        }
    }
    const double residentAtEnd = ResidentMiB(harvo.pid());

    // What both sides did, as the server saw it.
    const std::string log = warehouse.RequestLog().substr(logBefore.size());
    // Lines of the log that hold every one of the words.
    const auto count = [&log](std::initializer_list<std::string_view> words) {
        long long found = 0;
        for (std::size_t at = 0; at < log.size();) {
            const std::size_t end = std::min(log.find('\n', at), log.size());
            const std::string_view line(log.data() + at, end - at);
            found += std::all_of(words.begin(), words.end(), [&](std::string_view word) {
                return line.find(word) != std::string_view::npos;
            });
            at = end + 1;
        }
        return found;
    };
    const long long handheldPicks = warehouse.PickedLines(BenchWarehouse::kLongList);
    const long long anchorPicks = warehouse.PickedLines(BenchWarehouse::kAnchorList);
    std::printf("handheld HH01: %d steps, each one pick confirmation call (the transport's check "
                "on a connection of its own, then probe and request); the server logged %lld "
                "pick confirmations of HH01 and %lld probes; %lld lines picked\n",
                lines, count({"HH01", "function=HARVOPICKLINEANDQUANTITY"}),
                count({"function=probe"}), handheldPicks);
    std::printf("anchor HH02: %zu gSOAP client calls, each 1 connection and 1 request, while the "
                "screen was still; the server logged %lld pick confirmations of HH02; %d "
                "refused; %lld lines picked\n",
                anchor.size(), count({"HH02", "function=HARVOPICKLINEANDQUANTITY"}), refused,
                anchorPicks);
    if (refused > 0 || anchorPicks != static_cast<long long>(anchor.size()) ||
        handheldPicks < lines) {
        std::fprintf(stderr, "a confirmation was not committed\n");
        return 1;
    }
    std::printf("%d picked lines on Xvfb %s through XTEST keys\n", lines, display.name().c_str());
    PrintPair("operator step p50 / committed gSOAP pick p50", Median(steps), Median(anchor), "ms",
              0);
    std::printf("the step to its first drawing p50 %.3f ms, to its last p50 %.3f ms (p99 %.3f); "
                "%.0f drawings p50, %.0f p99; the location's change was seen after %.3f ms "
                "p50\n",
                Median(firstDrawing), Median(steps), Percentile(steps, 99), Median(drawings),
                Percentile(drawings, 99), Median(firstChange));
    PrintFigure("operator step p50", Median(steps), "ms", 5.0);
    PrintFigure("operator step p99", Percentile(steps, 99), "ms", 15.0);
    if (lines >= 100) {
        std::printf("%-58s %9.1f MiB at line 100, %9.1f MiB at line %d\n", "resident memory",
                    residentAt100, residentAtEnd, lines);
        PrintFigure("resident memory growth after line 100", residentAtEnd - residentAt100, "MiB",
                    2.0);
    }
    std::error_code ec;
    std::filesystem::remove_all(device, ec);
    return 0;
}

// The operator's step on the real harvo binary: on an Xvfb display of its own
// without a window manager, keys go out through XTEST as a scanner's would.
// For every line of a long pick list the location is scanned and the
// quantity typed and checked; the clock then runs from the Enter that
// confirms the quantity to the moment the next line's location is drawn.
// Paired with the same pick request sent by a gSOAP client to harvo-server;
// the resident memory of the client is read at the 100th and the last line.
//
// HARVO_BENCH_LINES sets the number of lines (5000 by default);
// HARVO_BENCH_SHOTS names a folder for screenshots of the first steps.
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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
    BenchWarehouse warehouse(lines + 1);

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

    std::vector<double> steps;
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
        steps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        if (line == 1) {
            shot("5-second-line");
        }
        if (line == 100) {
            residentAt100 = ResidentMiB(harvo.pid());
        }
    }
    const double residentAtEnd = ResidentMiB(harvo.pid());

    // The anchor: the same confirmation of a pick line from a gSOAP client.
    const std::string header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><ZEVServiceHeader  "
        "xmlns=\"http://harvo.org/webservice/generated/xmlbindings/ZEVServiceHeader\">" +
        Element("function", "HARVOPICKLINEANDQUANTITY") + Element("customer", "DEMO") +
        Element("webuser", "HH01") + "</ZEVServiceHeader>";
    std::vector<double> anchor;
    std::string answer;
    const int anchorCalls = std::min(lines, 1000);
    for (int call = 0; call < anchorCalls; ++call) {
        const std::string body =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<HarvoPickLineAndQuantityRequest  xmlns=\"http://harvo.org/webservice/generated/"
            "xmlbindings/Harvo/HarvoPickLineAndQuantityRequest\">" +
            Element("MobileDevice_ID", "1") + Element("PickList_ID", "1") +
            "\n<PickedLine xmlns=\"\"  PickingSequence_ID=\"" + std::to_string((lines + 1) * 10) +
            "\" StockroomLocation_ID=\"0\" QtyPicked=\"0\"/></HarvoPickLineAndQuantityRequest>";
        const auto started = Clock::now();
        GsoapCall(warehouse.url(), header, body, answer);
        anchor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }

    std::printf("%d picked lines on Xvfb %s through XTEST keys\n", lines, display.name().c_str());
    PrintPair("operator step p50 / gSOAP pick request p50", Median(steps), Median(anchor), "ms", 0);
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

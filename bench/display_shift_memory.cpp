// The client's memory over a shift of one-line pick lists: on an Xvfb display
// of its own, keys through XTEST, each list is started from the stockroom
// screen, its line scanned, counted and confirmed, and the client returns to
// the stockroom screen. Every list passes through three fresh screens, whose
// palettes are new each time. The resident memory is read after the 100th
// and the last list. HARVO_BENCH_LISTS sets the number of lists (1000);
// HARVO_BENCH_WRAP runs the client under a tool ("heaptrack -o /tmp/shift"),
// whose process the figures then measure.
#include <X11/keysym.h>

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
#include "support/pair_report.h"
#include "support/virtual_display.h"

namespace {

using namespace harvo;
using namespace harvo::bench;
using namespace std::chrono_literals;

// Where the location to go to shows on the confirm picking screen (and
// something else on the others), and the save button, in window pixels.
constexpr int kAreaX = 0, kAreaY = 60, kAreaWidth = 236, kAreaHeight = 22;
constexpr int kSaveX = 44, kSaveY = 252, kSaveWidth = 34, kSaveHeight = 32;

int ListCount() {
    const char* lists = std::getenv("HARVO_BENCH_LISTS");
    return lists != nullptr && std::atoi(lists) > 1 ? std::atoi(lists) : 1000;
}

// Taps Enter and waits until the area shows something else.
bool EnterAndWait(VirtualDisplay& display, Window window) {
    const std::uint64_t before = display.HashArea(window, kAreaX, kAreaY, kAreaWidth, kAreaHeight);
    display.DiscardDamage();
    display.TapKey(XK_Return);
    return display.WaitForAreaChange(window, kAreaX, kAreaY, kAreaWidth, kAreaHeight, before, 20s);
}

} // namespace

int main() {
    const int lists = ListCount();
    BenchWarehouse warehouse(lists, BenchWarehouse::Lists::OneLineEach);
    const auto device = FreshFolder("shift");
    SetDeviceRoot(device);
    WriteSettingsFile("", "English", "N", "DEMO", "HH01", "127.0.0.1",
                      std::to_string(warehouse.port()), "", "Y", "0");

    VirtualDisplay display;
    std::vector<std::string> command;
    if (const char* wrap = std::getenv("HARVO_BENCH_WRAP")) {
        command.push_back("/bin/sh");
        command.push_back("-c");
        command.push_back(std::string("exec ") + wrap + " \"$0\" \"$@\"");
    }
    command.push_back((bench::ProgramFolder() / "harvo").string());
    command.push_back("--device");
    command.push_back(device.string());
    ChildProcess harvo(command, {"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"});
    const Window window = display.WaitForMappedWindow(20s);
    if (window == 0 || !display.WaitForDamage(20s)) {
        std::fprintf(stderr, "harvo showed no window\n");
        return 1;
    }
    display.FocusWindow(window);
    // The start screen leads to the stockroom screen, where every list starts.
    if (!EnterAndWait(display, window)) {
        std::fprintf(stderr, "the stockroom screen did not show\n");
        return 1;
    }
    double residentAt100 = 0;
    for (int list = 1; list <= lists; ++list) {
        // Start picking, then the pick list's first (and only) line.
        if (!EnterAndWait(display, window) || !EnterAndWait(display, window)) {
            std::fprintf(stderr, "list %d did not open\n", list);
            return 1;
        }
        const std::uint64_t saveDisabled =
            display.HashArea(window, kSaveX, kSaveY, kSaveWidth, kSaveHeight);
        display.Type(BenchWarehouse::PickLocation(1));
        display.TapKey(XK_Return);
        display.Type("1");
        display.TapKey(XK_Return);
        if (!display.WaitForAreaChange(window, kSaveX, kSaveY, kSaveWidth, kSaveHeight,
                                       saveDisabled, 20s) ||
            !EnterAndWait(display, window)) {
            std::fprintf(stderr, "list %d: the line was not confirmed\n", list);
            if (const char* shots = std::getenv("HARVO_BENCH_SHOTS")) {
                display.SaveScreenshot(window, std::string(shots) + "/fail.ppm");
            }
            return 1;
        }
        if (list == 100) {
            residentAt100 = ResidentMiB(harvo.pid());
        }
    }
    const double residentAtEnd = ResidentMiB(harvo.pid());
    std::printf("%d one-line pick lists on Xvfb %s through XTEST keys\n", lists,
                display.name().c_str());
    if (lists >= 100) {
        std::printf("%-58s %9.1f MiB after list 100, %9.1f MiB after list %d\n", "resident memory",
                    residentAt100, residentAtEnd, lists);
        PrintFigure("resident memory growth after list 100", residentAtEnd - residentAt100, "MiB",
                    2.0);
    }
    std::error_code ec;
    std::filesystem::remove_all(device, ec);
    return 0;
}

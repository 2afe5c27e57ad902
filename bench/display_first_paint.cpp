// Start to first paint of the real harvo binary and of a bare Qt Widgets
// window, on one Xvfb display without a window manager, interleaved, with the
// resident memory of each at its first paint. The clock runs from the start
// of the process to the first damage of the screen.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_paths.h"
#include "support/child_process.h"
#include "support/pair_report.h"
#include "support/virtual_display.h"

namespace {

using namespace harvo::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRounds = 15;

struct Start {
    double milliseconds = 0;
    double residentMiB = 0;
};

Start StartOnce(VirtualDisplay& display, const std::vector<std::string>& command) {
    display.DiscardDamage();
    const auto started = Clock::now();
    ChildProcess program(command, {"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"});
    Start result;
    if (display.WaitForDamage(20s)) {
        result.milliseconds =
            std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        result.residentMiB = ResidentMiB(program.pid());
    }
    return result;
}

} // namespace

int main() {
    VirtualDisplay display;
    const auto bin = ProgramFolder();
    const auto device = FreshFolder("first-paint");
    const std::vector<std::string> harvo = {(bin / "harvo").string(), "--device", device.string()};
    const std::vector<std::string> bare = {(bin / "bench_bare_qt_window").string()};
    // The first start of a device folder installs its translation files.
    StartOnce(display, harvo);
    StartOnce(display, bare);

    std::vector<double> harvoTimes, bareTimes, harvoMemory, bareMemory;
    for (int round = 0; round < kRounds; ++round) {
        const Start h = StartOnce(display, harvo);
        const Start b = StartOnce(display, bare);
        harvoTimes.push_back(h.milliseconds);
        harvoMemory.push_back(h.residentMiB);
        bareTimes.push_back(b.milliseconds);
        bareMemory.push_back(b.residentMiB);
    }
    std::printf("%d interleaved starts on Xvfb %s, medians; each a fresh process, from its start "
                "to the first damage of the screen: harvo's start screen, and a bare Qt Widgets "
                "window\n",
                kRounds, display.name().c_str());
    PrintPair("start to first paint / bare Qt window", Median(harvoTimes), Median(bareTimes), "ms",
              1.5);
    const double extra = Median(harvoMemory) - Median(bareMemory);
    std::printf("%-58s harvo %9.1f MiB anchor %9.1f MiB\n", "resident memory at first paint",
                Median(harvoMemory), Median(bareMemory));
    PrintFigure("resident memory above the bare window", extra, "MiB", 8.0);
    std::error_code ec;
    std::filesystem::remove_all(device, ec);
    return 0;
}

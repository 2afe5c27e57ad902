/*
 * Turns samples into percentiles, prints figures against their anchors and goals as aligned lines,
 * and reads a process's memory from /proc. The printing functions flush each line, so results show
 * at once even when the output goes to a pipe or file.
 */
#include "support/pair_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace harvo::bench {

double Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    // Ranks count from 1: for 10 samples, p = 95 gives ceil(9.5) = 10, index 9, and p = 50 gives
    // index 4. Rank 0 (p = 0) takes the smallest sample.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * samples.size()));
    return samples[std::min(samples.size() - 1, rank == 0 ? 0 : rank - 1)];
}

double Median(std::vector<double> samples) {
    // Nearest rank does not average: of 4 samples this is the second smallest.
    return Percentile(std::move(samples), 50);
}

void PrintPair(const std::string& what, double harvo, double anchor, const std::string& unit,
               double goal) {
    // An anchor of zero gives ratio 0 instead of a division by zero.
    const double ratio = anchor > 0 ? harvo / anchor : 0;
    std::printf("%-58s harvo %9.3f %-3s anchor %9.3f %-3s ratio %6.2fx", what.c_str(), harvo,
                unit.c_str(), anchor, unit.c_str(), ratio);
    if (goal > 0) {
        std::printf("  goal <= %.1fx  %s", goal, ratio <= goal ? "met" : "NOT MET");
    }
    std::printf("\n");
    std::fflush(stdout);
}

void PrintPairAtLeast(const std::string& what, double harvo, double anchor, const std::string& unit,
                      double goal) {
    const double ratio = anchor > 0 ? harvo / anchor : 0;
    std::printf("%-58s harvo %9.3f %-3s anchor %9.3f %-3s ratio %6.2fx  goal >= %.1fx  %s\n",
                what.c_str(), harvo, unit.c_str(), anchor, unit.c_str(), ratio, goal,
                ratio >= goal ? "met" : "NOT MET");
    std::fflush(stdout);
}

void PrintFigure(const std::string& what, double value, const std::string& unit, double goal) {
    std::printf("%-58s %9.3f %-3s goal <= %.1f %s  %s\n", what.c_str(), value, unit.c_str(), goal,
                unit.c_str(), value <= goal ? "met" : "NOT MET");
    std::fflush(stdout);
}

double ResidentMiB(int pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        // The line must start with the name and its colon. "VmRSS:   20480 kB" gives 20480 / 1024
        // = 20 MiB; a process that is gone or a field not found gives 0.
        if (line.rfind(key, 0) == 0) {
            std::istringstream value(line.substr(key.size()));
            double kib = 0;
            value >> kib;
            return kib / 1024.0;
        }
    }
    return 0;
}

void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace harvo::bench

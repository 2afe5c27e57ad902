#pragma once

#include <string>
#include <vector>

namespace harvo::bench {

// The p-th percentile (0 to 100) of the samples, nearest rank.
double Percentile(std::vector<double> samples, double p);
double Median(std::vector<double> samples);

// Prints one pair: the handheld's figure, its anchor's, their ratio and
// whether the ratio meets `goal` (the largest ratio allowed; 0 for a pair
// without a goal of its own).
void PrintPair(const std::string& what, double harvo, double anchor, const std::string& unit,
               double goal);
// Prints one pair whose ratio meets `goal` when at least that large (a
// rate against its anchor's).
void PrintPairAtLeast(const std::string& what, double harvo, double anchor, const std::string& unit,
                      double goal);
// Prints a figure with a goal of its own (no anchor): met when at most `goal`.
void PrintFigure(const std::string& what, double value, const std::string& unit, double goal);

// Resident memory of a process in MiB (its VmRSS, or VmHWM for the peak).
double ResidentMiB(int pid, const char* field = "VmRSS");
// Starts a new peak for this process's VmHWM.
void ResetPeakResident();

} // namespace harvo::bench

// The scanner monkey on the real display (support/scanner_monkey.h): a short
// set of seeds in every run, and the long soak on demand:
//
//   HARVO_SOAK_MINUTES=30 build-asan/bin/display_scanner_monkey_display_test
//       --gtest_filter='ScannerMonkey.LongSoak'    (on one line)
//
// (HARVO_SOAK_SEED sets its first seed.) A failing seed prints the smallest
// sequence of steps found that still breaks an invariant.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "display/support/scanner_monkey.h"

namespace harvo::display {
namespace {

using namespace std::chrono_literals;

constexpr auto kSlowAnswers = 1500ms;
constexpr int kShortSteps = 40;
constexpr int kLongSteps = 60;

void PrintFigures(const ScannerMonkey& monkey) {
    const ScannerMonkey::Figures& figures = monkey.figures();
    std::cout << "scanner monkey: " << figures.sequences << " sequences, " << figures.steps
              << " steps, " << figures.checks << " invariant checks; " << figures.requests
              << " requests, " << figures.writes << " writes, " << figures.dialogs << " dialogs\n";
}

class ScannerMonkeySeed : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ScannerMonkeySeed, KeepsEveryInvariant) {
    ScannerMonkey monkey(kSlowAnswers);
    const std::string failure = monkey.Run(GetParam(), kShortSteps, 12);
    PrintFigures(monkey);
    EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(ShortSet, ScannerMonkeySeed, ::testing::Values(11u, 23u, 37u));

TEST(ScannerMonkey, LongSoak) {
    const char* minutes = std::getenv("HARVO_SOAK_MINUTES");
    if (minutes == nullptr) {
        GTEST_SKIP() << "HARVO_SOAK_MINUTES is not set";
    }
    const char* first = std::getenv("HARVO_SOAK_SEED");
    std::uint32_t seed = first != nullptr ? static_cast<std::uint32_t>(std::stoul(first)) : 1000;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(std::stoi(minutes));
    ScannerMonkey monkey(kSlowAnswers);
    while (std::chrono::steady_clock::now() < end) {
        const std::string failure = monkey.Run(seed++, kLongSteps, 20);
        EXPECT_EQ(failure, "");
        // The figures so far after every seed, for a run watched as it goes.
        std::cout << "seed " << seed - 1 << " done; ";
        PrintFigures(monkey);
        std::cout.flush();
        if (!failure.empty()) {
            break;
        }
    }
}

} // namespace
} // namespace harvo::display

#include "shell/document/cue_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace harvo {
namespace {

int Milliseconds(const std::vector<std::int16_t>& samples) {
    return static_cast<int>(samples.size() * 1000 / kCueSampleRate);
}

int Peak(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (const std::int16_t s : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

// The frequency, in steps of 5 Hz between 100 Hz and 4 kHz, with the most
// energy in the whole sound (a plain discrete Fourier sum at each step).
double DominantHertz(const std::vector<std::int16_t>& samples) {
    double best = 0.0;
    double bestPower = -1.0;
    for (double hz = 100.0; hz <= 4000.0; hz += 5.0) {
        const double step = 2.0 * std::numbers::pi * hz / kCueSampleRate;
        double re = 0.0;
        double im = 0.0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            re += samples[i] * std::cos(step * static_cast<double>(i));
            im += samples[i] * std::sin(step * static_cast<double>(i));
        }
        const double power = re * re + im * im;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

// The number of tones: runs of sound parted by at least 20 ms of silence.
int Bursts(const std::vector<std::int16_t>& samples) {
    const std::size_t gap = kCueSampleRate / 50;
    int bursts = 0;
    std::size_t silent = gap;
    for (const std::int16_t s : samples) {
        if (s == 0) {
            ++silent;
            continue;
        }
        if (silent >= gap) {
            ++bursts;
        }
        silent = 0;
    }
    return bursts;
}

struct CueCase {
    Cue cue;
    int milliseconds;
    int bursts;
    double hertz; // dominant frequency
};

const CueCase kCases[] = {
    {Cue::Accepted, 80, 1, 1760.0},
    {Cue::Refused, 460, 2, 295.0},
    {Cue::AlreadyScanned, 260, 3, 1175.0},
    // The three notes run into each other; the held last note dominates.
    {Cue::Done, 440, 1, 785.0},
};

TEST(CueSound, EachCueHasItsLengthRhythmAndPitch) {
    for (const CueCase& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.cue));
        const std::vector<std::int16_t> samples = CueSamples(c.cue, 100);
        EXPECT_NEAR(Milliseconds(samples), c.milliseconds, 1);
        EXPECT_EQ(Bursts(samples), c.bursts);
        EXPECT_NEAR(DominantHertz(samples), c.hertz, 10.0);
        // Short enough never to hold the operator up.
        EXPECT_LE(Milliseconds(samples), 500);
    }
}

TEST(CueSound, TheFourCuesDifferInPitchOrRhythm) {
    std::set<std::pair<int, int>> shapes;
    std::vector<double> pitches;
    for (const CueCase& c : kCases) {
        const std::vector<std::int16_t> samples = CueSamples(c.cue, 100);
        shapes.insert({Bursts(samples), static_cast<int>(DominantHertz(samples))});
        pitches.push_back(DominantHertz(samples));
    }
    EXPECT_EQ(shapes.size(), 4U);
    // Every pitch stands at least a whole tone (12 %) from every other.
    std::sort(pitches.begin(), pitches.end());
    for (std::size_t i = 1; i < pitches.size(); ++i) {
        EXPECT_GT(pitches[i] / pitches[i - 1], 1.12) << pitches[i - 1] << " " << pitches[i];
    }
}

TEST(CueSound, ThePeakFollowsTheVolume) {
    struct Level {
        int volume;
        int peak;
    };
    const Level levels[] = {{100, 32767}, {60, 19660}, {10, 3277}, {0, 0}, {150, 32767}, {-5, 0}};
    for (const CueCase& c : kCases) {
        for (const Level& level : levels) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.cue)) + " at " +
                         std::to_string(level.volume));
            const std::vector<std::int16_t> samples = CueSamples(c.cue, level.volume);
            // The fades keep a tone a little below its full level.
            EXPECT_LE(Peak(samples), level.peak);
            EXPECT_GE(Peak(samples), level.peak * 99 / 100);
        }
    }
}

TEST(CueSound, EveryToneStartsAndEndsNearSilence) {
    // No click: the first and last samples of the sound are close to zero.
    for (const CueCase& c : kCases) {
        const std::vector<std::int16_t> samples = CueSamples(c.cue, 100);
        ASSERT_FALSE(samples.empty());
        EXPECT_LT(std::abs(samples.front()), 500);
        EXPECT_LT(std::abs(samples.back()), 500);
    }
}

// What sox reads in the raw samples: "Length (seconds)" and "Maximum
// amplitude", as printed by its stat effect.
struct SoxStat {
    double seconds = -1.0;
    double maximum = -1.0;
};

SoxStat SoxStatOf(const std::vector<std::int16_t>& samples) {
    const std::filesystem::path raw =
        std::filesystem::temp_directory_path() /
        ("harvo_cue_" + std::to_string(static_cast<long>(::getpid())) + ".raw");
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    }
    const std::string command = "sox -t raw -r " + std::to_string(kCueSampleRate) +
                                " -e signed -b 16 -c 1 -L '" + raw.string() + "' -n stat 2>&1";
    SoxStat stat;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::sscanf(line, "Length (seconds): %lf", &stat.seconds);
            std::sscanf(line, "Maximum amplitude: %lf", &stat.maximum);
        }
        ::pclose(pipe);
    }
    std::filesystem::remove(raw);
    return stat;
}

TEST(CueSound, SoxMeasuresTheSameLengthAndPeak) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sox is not installed";
    }
    for (const CueCase& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.cue));
        const SoxStat stat = SoxStatOf(CueSamples(c.cue, 60));
        EXPECT_NEAR(stat.seconds, c.milliseconds / 1000.0, 0.002);
        EXPECT_NEAR(stat.maximum, 0.6, 0.01);
    }
}

} // namespace
} // namespace harvo

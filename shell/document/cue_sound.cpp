#include "shell/document/cue_sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace harvo {

namespace {

// One tone, or a silence when the frequency is zero.
struct Tone {
    double hertz;
    int milliseconds;
};

// Accepted: one short high tone that lets the operator go on.
constexpr Tone kAccepted[] = {{1760.0, 80}};
// Refused: two long low tones that make the operator stop.
constexpr Tone kRefused[] = {{294.0, 200}, {0.0, 60}, {294.0, 200}};
// Already scanned: three quick middle tones.
constexpr Tone kAlreadyScanned[] = {{1175.0, 60}, {0.0, 40}, {1175.0, 60}, {0.0, 40}, {1175.0, 60}};
// Done: a rising chord broken into notes, the last one held.
constexpr Tone kDone[] = {{523.0, 90}, {659.0, 90}, {784.0, 260}};

std::span<const Tone> TonesOf(Cue cue) {
    switch (cue) {
    case Cue::Accepted:
        return kAccepted;
    case Cue::Refused:
        return kRefused;
    case Cue::AlreadyScanned:
        return kAlreadyScanned;
    case Cue::Done:
        return kDone;
    }
    return {};
}

constexpr int kFadeSamples = kCueSampleRate * 4 / 1000;

} // namespace

std::vector<std::int16_t> CueSamples(Cue cue, int volumePercent) {
    const double peak = 32767.0 * std::clamp(volumePercent, 0, 100) / 100.0;
    std::vector<std::int16_t> samples;
    for (const Tone& tone : TonesOf(cue)) {
        const int count = kCueSampleRate * tone.milliseconds / 1000;
        for (int i = 0; i < count; ++i) {
            if (tone.hertz == 0.0) {
                samples.push_back(0);
                continue;
            }
            const double fade = std::min({1.0, static_cast<double>(i) / kFadeSamples,
                                          static_cast<double>(count - 1 - i) / kFadeSamples});
            const double phase = 2.0 * std::numbers::pi * tone.hertz * i / kCueSampleRate;
            samples.push_back(
                static_cast<std::int16_t>(std::lround(peak * fade * std::sin(phase))));
        }
    }
    return samples;
}

} // namespace harvo

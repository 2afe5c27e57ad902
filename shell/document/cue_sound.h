#pragma once

#include <cstdint>
#include <vector>

#include "shell/document/cue.h"

namespace harvo {

// The sample rate of every cue: mono, signed 16-bit.
inline constexpr int kCueSampleRate = 22050;

// The generated sound of a cue at a volume of 0 to 100 percent of full scale
// (values outside are clamped). Each tone fades in and out over a few
// milliseconds so that no click is heard.
std::vector<std::int16_t> CueSamples(Cue cue, int volumePercent);

} // namespace harvo

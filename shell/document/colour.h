#pragma once

#include <cstdint>

namespace harvo {

// A screen colour as red, green and blue; the GUI turns it into its own type.
struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

} // namespace harvo

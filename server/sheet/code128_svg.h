#pragma once

#include <string>
#include <string_view>

namespace harvo::server {

// A code drawn as a Code 128 barcode, or the reason it could not be drawn.
struct Code128Drawing {
    // A self-contained <svg> element sized in millimetres for print; empty when
    // the code could not be drawn.
    std::string svg;
    // Why the code has no barcode, as a sentence for the reader of the sheet.
    std::string problem;

    bool drawn() const { return !svg.empty(); }
};

// Draws scan codes as Code 128 with libzint. Only printable ASCII is drawn:
// a keyboard-wedge scanner types exactly those characters on any keyboard
// layout, while Code 128's extended characters come out differently from
// scanner to scanner. Never drops a code silently: a code it does not draw
// comes back with the reason.
class Code128Svg final {
public:
    // Width of the narrowest bar. 0.33 mm is the common 13 mil that every
    // handheld scanner reads from an ordinary office print.
    static constexpr double kModuleMm = 0.33;
    // Bar height in modules, about 12 mm.
    static constexpr int kHeightModules = 36;

    static Code128Drawing Draw(std::string_view code);
};

} // namespace harvo::server

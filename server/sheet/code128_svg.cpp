/*
 * Draws one scan code as an SVG barcode with zint. Draw refuses empty and non-printable codes
 * first, then has zint encode the code and lay it out as rectangles, and finally writes those
 * rectangles as one path. The SVG string stays empty until zint has succeeded, which is how
 * callers tell a drawing from a refusal.
 */
#include "server/sheet/code128_svg.h"

#include <charconv>
#include <memory>

#include <zint.h>

#include "wire/xml_escape.h"

namespace harvo::server {

namespace {

// Deleting the symbol also frees the vector data that Draw reads, so the symbol must outlive the
// drawing loop.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

void AppendNumber(std::string& out, double value, int precision) {
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    out.append(buffer, result.ptr);
}

// Bar coordinates come out of zint in whole modules; the shortest form keeps
// the path small without rounding a bar.
void AppendCoordinate(std::string& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The cast matters where char is signed: a byte such as 0xC3 would otherwise compare as negative.
// DEL (0x7F) and the bytes of multi-byte UTF-8 characters are refused.
bool IsPrintableAscii(std::string_view code) {
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            return false;
        }
    }
    return true;
}

} // namespace

Code128Drawing Code128Svg::Draw(std::string_view code) {
    Code128Drawing drawing;
    if (code.empty()) {
        drawing.problem = "The code is empty, so there is nothing to draw.";
        return drawing;
    }
    if (!IsPrintableAscii(code)) {
        drawing.problem = "Code 128 as scanners type it carries only printable ASCII "
                          "characters; this code holds others.";
        return drawing;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        drawing.problem = "The barcode library is out of memory.";
        return drawing;
    }
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0;
    // Quiet zones of ten modules on both sides: scanners need the white margin
    // to find where the symbol starts.
    symbol->output_options = BARCODE_QUIET_ZONES;
    // zint's vector unit is two modules at scale 1, so scale 0.5 puts one
    // module in one unit.
    symbol->scale = 0.5f;
    symbol->height = static_cast<float>(kHeightModules);
    // The length is passed along because a string_view need not end in a zero byte.
    const int encoded =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(code.data()),
                        static_cast<int>(code.size()));
    // Values below ZINT_ERROR are warnings, and such a symbol is still drawn.
    if (encoded >= ZINT_ERROR || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR ||
        symbol->vector == nullptr) {
        drawing.problem = std::string("Code 128 cannot carry this code: ") + symbol->errtxt;
        return drawing;
    }

    const zint_vector& vector = *symbol->vector;
    std::string& svg = drawing.svg;
    svg.reserve(1024);
    // The size is in millimetres and the viewBox in modules: a width of 77 modules prints as
    // 25.41mm, the height of 36 as 11.88mm.
    svg += R"(<svg xmlns="http://www.w3.org/2000/svg" class="barcode" role="img" width=")";
    AppendNumber(svg, vector.width * kModuleMm, 2);
    svg += R"(mm" height=")";
    AppendNumber(svg, vector.height * kModuleMm, 2);
    svg += R"(mm" viewBox="0 0 )";
    AppendCoordinate(svg, vector.width);
    svg += ' ';
    AppendCoordinate(svg, vector.height);
    svg += R"(" shape-rendering="crispEdges" aria-label=")";
    svg += EscapeXmlText(code);
    svg += R"("><rect width="100%" height="100%" fill="#fff"/><path fill="#000" d=")";
    // A bar at x 10, y 0, 2 wide and 36 high becomes "M10 0h2v36h-2z".
    for (const zint_vector_rect* bar = vector.rectangles; bar != nullptr; bar = bar->next) {
        svg += 'M';
        AppendCoordinate(svg, bar->x);
        svg += ' ';
        AppendCoordinate(svg, bar->y);
        svg += 'h';
        AppendCoordinate(svg, bar->width);
        svg += 'v';
        AppendCoordinate(svg, bar->height);
        svg += 'h';
        AppendCoordinate(svg, -bar->width);
        svg += 'z';
    }
    svg += R"("/></svg>)";
    return drawing;
}

} // namespace harvo::server

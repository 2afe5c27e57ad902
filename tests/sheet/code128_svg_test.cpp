// Barcodes drawn for the sheet, read back by a real decoder from an image at
// print resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "barcode_reader.h"
#include "server/sheet/code128_svg.h"
#include "sheet_folder.h"

namespace harvo::server::sheet_testing {
namespace {

TEST(Code128Svg, PrintableCodesDecodeToExactlyTheirText) {
    const std::vector<std::string> codes{
        "A-01-01",
        "100001",
        // Odd and even runs of digits: the encoder switches to pairs of digits
        // and back, where a wrong switch shows as a wrong digit.
        "0123456789012",
        "X12345678Y",
        "a",
        // Markup characters must survive both the SVG's attribute and the bars.
        "<b>&\"x'",
        " spaced  code ",
        "~`!@#$%^*()_+{}|:?[]\\;,./=",
        "LONG-LOCATION-CODE-0123456789-ABCDEFGHIJ",
    };
    SheetFolder folder;
    BarcodeReader reader(folder.path());
    for (const std::string& code : codes) {
        SCOPED_TRACE("code [" + code + "]");
        const Code128Drawing drawing = Code128Svg::Draw(code);
        ASSERT_TRUE(drawing.drawn()) << drawing.problem;
        EXPECT_TRUE(drawing.problem.empty());
        EXPECT_EQ(reader.Decode(drawing.svg), std::vector<std::string>{code});
    }
}

TEST(Code128Svg, CodesItCannotCarryComeBackWithTheReason) {
    const std::vector<std::string> codes{
        "",        "Caf\xC3\xA9-1",       "TAB\tCODE", "LINE\nBREAK", std::string("NUL\0CODE", 8),
        "DEL\x7F", std::string(161, 'X'),
    };
    for (const std::string& code : codes) {
        SCOPED_TRACE("code of " + std::to_string(code.size()) + " bytes");
        const Code128Drawing drawing = Code128Svg::Draw(code);
        EXPECT_FALSE(drawing.drawn());
        EXPECT_TRUE(drawing.svg.empty());
        EXPECT_FALSE(drawing.problem.empty());
    }
}

// zbar reads a symbol even with its bars against the edge; a scanner on paper
// needs ten modules of white on either side, so the symbol brings its own.
TEST(Code128Svg, BarsKeepAQuietZoneOfTenModulesOnBothSides) {
    const Code128Drawing drawing = Code128Svg::Draw("A-01-01");
    ASSERT_TRUE(drawing.drawn());
    const std::string& svg = drawing.svg;
    const auto number = [&](std::size_t at) { return std::stod(svg.substr(at)); };
    const std::size_t viewBox = svg.find("viewBox=\"0 0 ");
    ASSERT_NE(viewBox, std::string::npos);
    const double width = number(viewBox + 13);

    double left = width;
    double right = 0;
    // Each bar is drawn as "M<x> <y>h<width>...".
    for (std::size_t at = svg.find('M'); at != std::string::npos; at = svg.find('M', at + 1)) {
        const double x = number(at + 1);
        const double barWidth = number(svg.find('h', at) + 1);
        left = std::min(left, x);
        right = std::max(right, x + barWidth);
    }
    EXPECT_GE(left, 10.0);
    EXPECT_LE(right, width - 10.0);
}

} // namespace
} // namespace harvo::server::sheet_testing

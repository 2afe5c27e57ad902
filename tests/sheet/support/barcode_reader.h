#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace harvo::server::sheet_testing {

// Reads barcodes the way a scanner would see a print: renders an SVG element
// to a PNG with rsvg-convert at print resolution and decodes it with zbarimg,
// limited to Code 128 so no other symbology can claim the bars.
class BarcodeReader final {
public:
    // `workFolder` holds the images; it must outlive the reader.
    explicit BarcodeReader(std::filesystem::path workFolder);

    // Every symbol zbar finds in the drawing, in the order it reports them;
    // empty when it finds none. Throws when a tool cannot be run.
    std::vector<std::string> Decode(const std::string& svg);

private:
    std::filesystem::path m_folder;
    int m_next = 0;
};

} // namespace harvo::server::sheet_testing

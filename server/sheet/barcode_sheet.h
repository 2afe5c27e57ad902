#pragma once

#include <filesystem>
#include <string>

#include "server/sheet/sheet_contents.h"

namespace harvo::server {

// The printable barcode sheet of a warehouse: one self-contained HTML page for
// A4 with every location's and unique item's scan code as a Code 128 barcode,
// the open pick lists in picking order and how to work each job by scanning.
// A code that cannot be drawn is listed as text with the reason, never left
// out. Every text from the database is escaped where it enters the page.
class BarcodeSheet final {
public:
    static std::string Render(const SheetContents& contents);
};

// Writes the sheet of the warehouse in `database` to `out`. The database is
// opened read-only; the page goes to a temporary file beside `out` that is
// renamed over it, so a failure leaves the previous sheet whole. On failure
// returns false with a sentence in `error`.
bool WriteBarcodeSheet(const std::filesystem::path& database, const std::filesystem::path& out,
                       std::string& error);

} // namespace harvo::server

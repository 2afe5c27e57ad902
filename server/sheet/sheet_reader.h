#pragma once

#include <filesystem>

#include "server/sheet/sheet_contents.h"

namespace harvo::server {

// Reads what the barcode sheet shows out of a warehouse database. Opens the
// file read-only, so a sheet can be printed while harvo-server runs on it, and
// never creates a missing file or changes a byte of an existing one. Reads
// everything in one read transaction, so the sheet is one consistent snapshot.
class SheetReader final {
public:
    // Throws SqliteError when the file cannot be read, std::runtime_error when
    // it is no warehouse of this schema version.
    static SheetContents Read(const std::filesystem::path& database);
};

} // namespace harvo::server

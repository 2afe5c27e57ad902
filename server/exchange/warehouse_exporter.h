#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harvo::server {

class SqliteConnection;

// Writes one kind of the warehouse as CSV with a header line, in the columns
// the importer reads, so an export imports back unchanged; the ledger is
// exported only. Rows are in a fixed order (by plant and natural key; the
// ledger by time), so two exports of an unchanged warehouse are the same
// bytes. Text that a spreadsheet would run as a formula is guarded.
class WarehouseExporter final {
public:
    // The CSV text, or nothing for an unknown kind.
    static std::optional<std::string> Export(SqliteConnection& db, std::string_view kind);
};

} // namespace harvo::server

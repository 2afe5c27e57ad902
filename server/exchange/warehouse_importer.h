#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/exchange/import_report.h"

namespace harvo::server {

class SqliteConnection;
struct CsvKind;

// One file to import: its kind, the name it is reported by, its text.
struct ImportFile {
    std::string kind;
    std::string name;
    std::string text;
};

// Loads a site's own warehouse from CSV files, one kind per file. Rows are
// matched by their natural keys (a plant's code, a location's scan code in
// its plant, a list's number in its plant, ...): a new key is added, a known
// one updated, so loading the same file twice changes nothing. Nothing is
// ever deleted. Every change of stock is written to the ledger as operation
// IMPORT without a device. A pick list a handheld has taken is no longer
// changed by an import. All files of one call are one transaction: when any
// row of any file is bad, nothing is changed and every bad row is reported by
// file, line and column.
class WarehouseImporter final {
public:
    static ImportReport Import(SqliteConnection& db, const std::vector<ImportFile>& files);
};

} // namespace harvo::server

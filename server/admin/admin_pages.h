#pragma once

#include <map>
#include <string>
#include <string_view>

namespace harvo::server {

class SqliteConnection;
struct ImportReport;

using FormFields = std::map<std::string, std::string, std::less<>>;

// The contents of the supervisor's pages, read from the warehouse: pick lists
// with their progress, one list's lines, stock per location with its unique
// items, the ledger with its filters, the devices, and the import form with
// its report. Each returns the HTML of the page's main part; every value from
// the warehouse or the request is escaped. Reads only, in one short read
// transaction per page.
class AdminPages final {
public:
    static std::string PickLists(SqliteConnection& db, const FormFields& query);
    static std::string PickList(SqliteConnection& db, const FormFields& query);
    static std::string Stock(SqliteConnection& db, const FormFields& query);
    static std::string Ledger(SqliteConnection& db, const FormFields& query);
    static std::string Devices(SqliteConnection& db);
    // The import form; with the report of an upload when one was made.
    static std::string Import(std::string_view csrf, std::string_view kind,
                              const ImportReport* report);
};

} // namespace harvo::server

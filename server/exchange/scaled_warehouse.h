#pragma once

#include <cstdint>

namespace harvo::server {

class SqliteConnection;

// A warehouse many times the size of the demonstration warehouse, for
// measuring and for checking that no look-up reads a whole table: copy k of
// the demo plant is plant DEMO-k with the same stockrooms, locations, stock,
// unique items and pick lists, its rows numbered k * 1000 above the demo's
// (devices k * 10000, unique item codes k * 1000000). Plant DEMO itself stays
// as it is, so every demo code still works.
class ScaledWarehouse final {
public:
    // Adds `copies` copies of plant DEMO to a warehouse holding the demo alone,
    // in one transaction, with their opening stock in the ledger.
    static void AddCopies(SqliteConnection& db, std::int64_t copies);
};

} // namespace harvo::server

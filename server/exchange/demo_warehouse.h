#pragma once

namespace harvo::server {

class PostgresStore;
class SqliteConnection;

// The demonstration warehouse of `harvo-server --demo`: plant DEMO with the
// devices HH01 to HH03, stockroom MAIN (areas A and B) and stockroom SPARE
// (no areas), about forty locations with readable scan codes, stock in sizes
// and grades for general stock and customers, unique items, and five pick
// lists. server/README.md lists the codes to scan for each job.
class DemoWarehouse final {
public:
    // Fills an empty warehouse in one transaction; the opening stock is
    // written to the ledger, so the ledger adds up from the first day.
    static void Fill(SqliteConnection& db);
    // The same warehouse in a new PostgreSQL store.
    static void Fill(PostgresStore& store);
};

} // namespace harvo::server

#pragma once

namespace harvo::server {

class PostgresStore;
class SqliteConnection;

// Copies a whole warehouse between the two engines, every table row by row
// with its keys, NULLs and texts unchanged, and the store's clock. The target
// must have the schema and no rows yet (a new store); the copy is one
// transaction on the target and reads one consistent snapshot of the source.
// It is how a PostgreSQL warehouse is filled with the demo and how the sheet
// and the tests read one.
class WarehouseCopy final {
public:
    static void ToPostgres(SqliteConnection& from, PostgresStore& to);
    static void ToSqlite(PostgresStore& from, SqliteConnection& to);
};

} // namespace harvo::server

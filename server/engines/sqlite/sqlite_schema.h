#pragma once

#include "server/warehouse/warehouse_schema.h"

namespace harvo::server {

// Schema version kept in PRAGMA user_version.
inline constexpr int kWarehouseSchemaVersion = 3;

// The warehouse's tables in SQLite's words: integer keys are the rowid, the
// clock is a row of its own.
inline constexpr WarehouseSchema::Dialect kSqliteDialect{
    .key = "INTEGER PRIMARY KEY",
    .integer = "INTEGER",
    .clock = "CREATE TABLE clock (\n"
             "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
             "    seq INTEGER NOT NULL\n"
             ");\n"
             "INSERT INTO clock (id, seq) VALUES (1, 0);\n",
    .now = "(strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))",
    .lastWriteColumns = "",
    // Created on every start, so a file made before one of them existed
    // gains it; the file stays readable by older versions.
    .ifNew = "IF NOT EXISTS ",
};

// Brings a warehouse of schema version 1 to version 2.
inline constexpr const char* kWarehouseSchemaUpgrade2 = R"sql(
ALTER TABLE devices ADD COLUMN last_seen TEXT;
)sql";

// Version 3 adds the repeat memory (WarehouseSchema::LastWrites) to a
// warehouse of version 2.

} // namespace harvo::server

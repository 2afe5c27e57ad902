#pragma once

#include <array>
#include <string>
#include <string_view>

namespace harvo::server {

// The warehouse's tables, described once; each engine's DDL is spelled from
// it with the words of its dialect.
class WarehouseSchema {
public:
    // Where the engines' DDL differs.
    struct Dialect {
        // The key column `id` of a table whose keys the store assigns.
        std::string_view key;
        // Every integer column.
        std::string_view integer;
        // The store's clock, ticked by every request that orders events.
        std::string_view clock;
        // The ledger's time of a change, as text (UTC, milliseconds).
        std::string_view now;
        // Columns of last_writes the engine keeps besides the shared ones,
        // each starting with ",\n".
        std::string_view lastWriteColumns;
        // Before an index's name: "IF NOT EXISTS " where indexes are
        // created on every start.
        std::string_view ifNew;
    };

    // The tables from plants to the ledger, with the clock.
    static std::string Tables(const Dialect& dialect);
    // The repeat memory's table.
    static std::string LastWrites(const Dialect& dialect);
    // The indexes of the store's look-ups beyond the tables' own.
    static std::string Indexes(const Dialect& dialect);
};

// The tables in an order where every table comes after those it refers to:
// the order to fill them in and to copy them.
inline constexpr std::array kWarehouseTables = {
    "plants",
    "stockrooms",
    "areas",
    "devices",
    "locations",
    "products",
    "sizes",
    "grades",
    "customers",
    "stock_lines",
    "unique_items",
    "pick_lists",
    "pick_lines",
    "pick_line_modifications",
    "pick_line_emblems",
    "count_sessions",
    "count_session_lines",
    "device_location_counts",
    "ledger",
    "last_writes",
};

} // namespace harvo::server

/*
 * Turns one kind of warehouse data into CSV text by pairing two tables that must agree: the kind's
 * column list from FindCsvKind, which gives the header and cell types, and its query in kQueries,
 * which gives the rows. The two meet by position alone, so the third result column of a query
 * fills the third column of the header. Links between tables are joined into codes and numbers, so
 * a row does not depend on the ids its parents have in this store. Rows go from the open statement
 * straight into a CsvWriter, within one read transaction.
 */
#include "server/exchange/warehouse_exporter.h"

#include <array>
#include <utility>

#include "server/engines/sqlite/sqlite_connection.h"
#include "server/exchange/csv_kinds.h"
#include "server/exchange/csv_writer.h"

namespace harvo::server {

namespace {

// One query per kind, its result columns in the order of the kind's columns.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kQueries{{
    {"plants", "SELECT code, name, street, city, zip, state, uses_areas FROM plants ORDER BY code"},
    {"stockrooms", "SELECT p.code, s.code, s.description, s.has_areas FROM stockrooms s JOIN "
                   "plants p ON p.id = s.plant_id ORDER BY p.code, s.code"},
    {"areas", "SELECT p.code, s.code, a.code FROM areas a JOIN stockrooms s ON s.id = "
              "a.stockroom_id JOIN plants p ON p.id = s.plant_id ORDER BY p.code, s.code, a.code"},
    {"devices", "SELECT p.code, d.code, s.code, CASE WHEN s.id IS NULL THEN '' ELSE "
                "d.default_area_code END FROM devices d JOIN plants p ON p.id = d.plant_id LEFT "
                "JOIN stockrooms s ON s.id = d.default_stockroom_id ORDER BY p.code, d.code"},
    {"locations", "SELECT p.code, l.scan_code, s.code, a.code, l.row_code, l.location_code, "
                  "l.sequence, l.last_delivery FROM locations l JOIN plants p ON p.id = "
                  "l.plant_id JOIN stockrooms s ON s.id = l.stockroom_id LEFT JOIN areas a ON "
                  "a.id = l.area_id ORDER BY p.code, l.scan_code"},
    {"products", "SELECT code, description FROM products ORDER BY code"},
    {"sizes", "SELECT code, description FROM sizes ORDER BY code"},
    {"grades", "SELECT code, description FROM grades ORDER BY code"},
    {"customers", "SELECT number, name, order_reference FROM customers ORDER BY number"},
    {"stock", "SELECT p.code, l.scan_code, pr.code, z.code, g.code, c.number, sl.quantity FROM "
              "stock_lines sl JOIN locations l ON l.id = sl.location_id JOIN plants p ON p.id = "
              "l.plant_id JOIN products pr ON pr.id = sl.product_id JOIN sizes z ON z.id = "
              "sl.size_id JOIN grades g ON g.id = sl.grade_id LEFT JOIN customers c ON c.id = "
              "sl.customer_id ORDER BY p.code, l.scan_code, pr.code, z.code, g.code, "
              "coalesce(c.number, 0)"},
    {"unique-items", "SELECT ui.code, p.code, l.scan_code, pr.code, z.code, g.code, c.number, "
                     "ui.present FROM unique_items ui JOIN stock_lines sl ON sl.id = "
                     "ui.stock_line_id JOIN locations l ON l.id = sl.location_id JOIN plants p "
                     "ON p.id = l.plant_id JOIN products pr ON pr.id = sl.product_id JOIN sizes "
                     "z ON z.id = sl.size_id JOIN grades g ON g.id = sl.grade_id LEFT JOIN "
                     "customers c ON c.id = sl.customer_id ORDER BY ui.code"},
    {"pick-lists",
     "SELECT p.code, pl.number, s.code, a.code, d.code, pl.status FROM pick_lists pl JOIN "
     "stockrooms s ON s.id = pl.stockroom_id JOIN plants p ON p.id = s.plant_id "
     "LEFT JOIN areas a ON a.id = pl.area_id LEFT JOIN devices d ON d.id = "
     "pl.device_id ORDER BY p.code, pl.number"},
    {"pick-lines", "SELECT p.code, pl.number, ln.sequence, l.scan_code, pr.code, z.code, g.code, "
                   "c.number, ln.quantity_to_pick, ln.instructions, ln.count_first, "
                   "ln.quantity_picked, ln.done FROM "
                   "pick_lines ln JOIN pick_lists pl ON pl.id = ln.pick_list_id JOIN stockrooms "
                   "s ON s.id = pl.stockroom_id JOIN plants p ON p.id = s.plant_id JOIN "
                   "locations l ON l.id = ln.location_id JOIN products pr ON pr.id = "
                   "ln.product_id JOIN sizes z ON z.id = ln.size_id JOIN grades g ON g.id = "
                   "ln.grade_id LEFT JOIN customers c ON c.id = ln.customer_id ORDER BY p.code, "
                   "pl.number, ln.sequence"},
    {"modifications", "SELECT p.code, pl.number, ln.sequence, m.sequence, m.code, m.description "
                      "FROM pick_line_modifications m JOIN pick_lines ln ON ln.id = "
                      "m.pick_line_id JOIN pick_lists pl ON pl.id = ln.pick_list_id JOIN "
                      "stockrooms s ON s.id = pl.stockroom_id JOIN plants p ON p.id = s.plant_id "
                      "ORDER BY p.code, pl.number, ln.sequence, m.sequence, m.id"},
    {"emblems", "SELECT p.code, pl.number, ln.sequence, e.code, e.description FROM "
                "pick_line_emblems e JOIN pick_lines ln ON ln.id = e.pick_line_id JOIN "
                "pick_lists pl ON pl.id = ln.pick_list_id JOIN stockrooms s ON s.id = "
                "pl.stockroom_id JOIN plants p ON p.id = s.plant_id ORDER BY p.code, pl.number, "
                "ln.sequence, e.code, e.id"},
    {"ledger", "SELECT lg.id, lg.at, p.code, d.code, lg.operation, lg.kind, l.scan_code, "
               "pr.code, z.code, g.code, c.number, lg.delta, ui.code, pl.number, ln.sequence FROM "
               "ledger lg LEFT JOIN devices d ON d.id = lg.device_id LEFT JOIN stock_lines sl ON "
               "sl.id = lg.stock_line_id LEFT JOIN locations l ON l.id = sl.location_id LEFT "
               "JOIN plants p ON p.id = coalesce(l.plant_id, d.plant_id) LEFT JOIN products pr "
               "ON pr.id = sl.product_id LEFT JOIN sizes z ON z.id = sl.size_id LEFT JOIN grades "
               "g ON g.id = sl.grade_id LEFT JOIN customers c ON c.id = sl.customer_id LEFT JOIN "
               "unique_items ui ON ui.id = lg.unique_item_id LEFT JOIN pick_lines ln ON ln.id = "
               "lg.pick_line_id LEFT JOIN pick_lists pl ON pl.id = ln.pick_list_id ORDER BY "
               "lg.id"},
}};

} // namespace

// Looks the kind up first, so an unknown one returns before the database is touched. The kind's
// query has to yield as many result columns as the kind names, in the same order, because the loop
// below reads by index and checks no names.
std::optional<std::string> WarehouseExporter::Export(SqliteConnection& db, std::string_view kind) {
    const CsvKind* found = FindCsvKind(kind);
    if (found == nullptr) {
        return std::nullopt;
    }
    std::string_view sql;
    // Names are matched exactly against the kind asked for, so a new kind needs an entry in
    // kQueries under the same spelling, and the array's fixed size of 16 has to grow with it.
    for (const auto& [name, query] : kQueries) {
        if (name == kind) {
            sql = query;
        }
    }
    CsvWriter writer;
    // The header comes from the kind, not from the query's own column names, which can repeat: the
    // areas query selects three columns that are all called code. A kind without rows still gives
    // this one line.
    for (const CsvColumn& column : found->columns) {
        writer.Add(column.name);
    }
    writer.EndRecord();
    // Begun before the statement is prepared and ended after the last step, so that the rows come
    // from one state of the store.
    SqliteTransaction transaction(db, TransactionKind::Read);
    auto query = db.Prepare(sql);
    while (query.Step()) {
        for (std::size_t i = 0; i < found->columns.size(); ++i) {
            // Result columns count from 0, like the kind's columns, whereas the ?1 style
            // parameters bound in the importer count from 1.
            const int column = static_cast<int>(i);
            const CsvType type = found->columns[i].type;
            // Codes, texts and dates go out as text cells; counts, numbers and flags are marked as
            // numbers, so the writer can treat the two differently.
            const bool number =
                type == CsvType::Count || type == CsvType::Number || type == CsvType::Flag;
            // A NULL becomes an empty cell. Stock for no customer finds no partner in the LEFT
            // JOIN on customers, so its customer cell is blank, and the importer's CustomerId
            // turns that blank back into 0.
            writer.Add(query.IsNull(column) ? std::string() : query.Text(column),
                       number ? CsvCell::Number : CsvCell::Text);
        }
        writer.EndRecord();
    }
    transaction.Commit();
    return writer.Take();
}

} // namespace harvo::server

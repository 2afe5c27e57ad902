/*
 * Multiplies plant 1 inside the database, with one INSERT ... SELECT per table joined to a
 * generated list of copy numbers. Ids and the references to them move by the same distance, so a
 * copied row points at rows of its own copy. Products, sizes, grades and customers are not copied
 * but shared by all plants. AddCopies runs the statements in array order within one transaction.
 */
#include "server/exchange/scaled_warehouse.h"

#include <array>
#include <string>

#include "server/engines/sqlite/sqlite_connection.h"

namespace harvo::server {

namespace {

// Each statement copies one table's rows of plant DEMO (id 1) once per copy k
// of `copies(k)`; ?1 is the number of copies.
constexpr const char* kCopies =
    "WITH RECURSIVE copies(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM copies WHERE k < ?1) ";

constexpr std::array<const char*, 12> kCopyTables{{
    "INSERT INTO plants (id, code, name, street, city, zip, state, uses_areas) SELECT p.id + "
    "k * 1000, p.code || '-' || k, p.name, p.street, p.city, p.zip, p.state, p.uses_areas FROM "
    "copies, plants p WHERE p.id = 1",
    "INSERT INTO stockrooms (id, plant_id, code, description, has_areas) SELECT s.id + k * "
    "1000, s.plant_id + k * 1000, s.code, s.description, s.has_areas FROM copies, stockrooms s "
    "WHERE s.plant_id = 1",
    "INSERT INTO areas (id, stockroom_id, code) SELECT a.id + k * 1000, a.stockroom_id + k * "
    "1000, a.code FROM copies, areas a JOIN stockrooms s ON s.id = a.stockroom_id WHERE "
    "s.plant_id = 1",
    "INSERT INTO devices (id, plant_id, code, default_stockroom_id, default_area_code) SELECT "
    "d.id + k * 10000, d.plant_id + k * 1000, d.code, d.default_stockroom_id + k * 1000, "
    "d.default_area_code FROM copies, devices d WHERE d.plant_id = 1",
    "INSERT INTO locations (id, plant_id, stockroom_id, area_id, row_code, location_code, "
    "scan_code, sequence, last_delivery) SELECT l.id + k * 1000, l.plant_id + k * 1000, "
    "l.stockroom_id + k * 1000, l.area_id + k * 1000, l.row_code, l.location_code, l.scan_code, "
    "l.sequence, l.last_delivery FROM copies, locations l WHERE l.plant_id = 1",
    "INSERT INTO stock_lines (id, location_id, product_id, size_id, grade_id, customer_id, "
    "quantity, last_counted) SELECT sl.id + k * 1000, sl.location_id + k * 1000, sl.product_id, "
    "sl.size_id, sl.grade_id, sl.customer_id, sl.quantity, sl.last_counted FROM copies, "
    "stock_lines sl JOIN locations l ON l.id = sl.location_id WHERE l.plant_id = 1",
    "INSERT INTO unique_items (id, code, stock_line_id, present) SELECT ui.id + k * 1000, "
    "ui.code + k * 1000000, ui.stock_line_id + k * 1000, ui.present FROM copies, unique_items "
    "ui JOIN stock_lines sl ON sl.id = ui.stock_line_id JOIN locations l ON l.id = "
    "sl.location_id WHERE l.plant_id = 1",
    "INSERT INTO ledger (at, operation, kind, stock_line_id, delta, unique_item_id) SELECT g.at, "
    "g.operation, g.kind, g.stock_line_id + k * 1000, g.delta, g.unique_item_id + k * 1000 FROM "
    "copies, ledger g JOIN stock_lines sl ON sl.id = g.stock_line_id JOIN locations l ON l.id = "
    "sl.location_id WHERE l.plant_id = 1 AND g.kind = 'initial'",
    "INSERT INTO pick_lists (id, number, stockroom_id, area_id, status) SELECT pl.id + k * "
    "1000, pl.number, pl.stockroom_id + k * 1000, pl.area_id + k * 1000, 10 FROM copies, "
    "pick_lists pl JOIN stockrooms s ON s.id = pl.stockroom_id WHERE s.plant_id = 1",
    "INSERT INTO pick_lines (id, pick_list_id, sequence, location_id, product_id, size_id, "
    "grade_id, customer_id, quantity_to_pick, instructions, count_first) SELECT li.id + k * "
    "1000, li.pick_list_id + k * 1000, li.sequence, li.location_id + k * 1000, li.product_id, "
    "li.size_id, li.grade_id, li.customer_id, li.quantity_to_pick, li.instructions, "
    "li.count_first FROM copies, pick_lines li JOIN pick_lists pl ON pl.id = li.pick_list_id "
    "JOIN stockrooms s ON s.id = pl.stockroom_id WHERE s.plant_id = 1",
    "INSERT INTO pick_line_modifications (pick_line_id, sequence, code, description) SELECT "
    "m.pick_line_id + k * 1000, m.sequence, m.code, m.description FROM copies, "
    "pick_line_modifications m JOIN pick_lines li ON li.id = m.pick_line_id JOIN pick_lists pl "
    "ON pl.id = li.pick_list_id JOIN stockrooms s ON s.id = pl.stockroom_id WHERE s.plant_id = 1",
    "INSERT INTO pick_line_emblems (pick_line_id, code, description) SELECT e.pick_line_id + k "
    "* 1000, e.code, e.description FROM copies, pick_line_emblems e JOIN pick_lines li ON li.id "
    "= e.pick_line_id JOIN pick_lists pl ON pl.id = li.pick_list_id JOIN stockrooms s ON s.id = "
    "pl.stockroom_id WHERE s.plant_id = 1",
}};

} // namespace

void ScaledWarehouse::AddCopies(SqliteConnection& db, std::int64_t copies) {
    // Needed because the recursive query yields k = 1 before it tests the limit, so 0 would still
    // make one copy.
    if (copies <= 0) {
        return;
    }
    // Copy numbers start at 1 on each call, so a second call would produce the same ids again.
    SqliteTransaction transaction(db, TransactionKind::Write);
    for (const char* copy : kCopyTables) {
        // The placeholder ?1 stands in the shared prefix; the table statements have no parameters
        // of their own.
        db.Prepare(std::string(kCopies) + copy).Bind(1, copies).Run();
    }
    transaction.Commit();
}

} // namespace harvo::server

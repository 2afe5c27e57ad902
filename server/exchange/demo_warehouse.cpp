/*
 * Loads a fixed set of demonstration rows into an empty warehouse. The rows stand in SQL texts and
 * constant arrays that refer to each other by literal ids and scan codes, so a change in one must
 * be matched in the others. The SQLite Fill inserts them in order of reference: catalogue,
 * locations, stock, unique items, pick lists, pick lines and their decorations. The PostgreSQL
 * Fill runs that same code on a database in memory and hands the result to WarehouseCopy.
 */
#include "server/exchange/demo_warehouse.h"

#include <array>
#include <cstdint>
#include <string>

#include "server/engines/postgres/postgres_store.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/warehouse_copy.h"

namespace harvo::server {

namespace {

// Ids are written out because the arrays below and AddLocations use them as plain numbers: product
// 2 in kStock is BTS200 here. HH03 has an empty default area, as its stockroom SPARE has none.
constexpr const char* kCatalogue = R"sql(
INSERT INTO plants (id, code, name, street, city, zip, state, uses_areas) VALUES
    (1, 'DEMO', 'Harvo Demo Plant', '12 Harbour Road', 'Springfield', '62701', 'IL', 1);
INSERT INTO stockrooms (id, plant_id, code, description, has_areas) VALUES
    (1, 1, 'MAIN', 'MAIN - Main stockroom', 1),
    (2, 1, 'SPARE', 'SPARE - Spare parts store', 0);
INSERT INTO areas (id, stockroom_id, code) VALUES (1, 1, 'A'), (2, 1, 'B');
INSERT INTO devices (id, plant_id, code, default_stockroom_id, default_area_code) VALUES
    (5087, 1, 'HH01', 1, 'A'),
    (5088, 1, 'HH02', 1, 'B'),
    (5089, 1, 'HH03', 2, '');
INSERT INTO products (id, code, description) VALUES
    (1, 'JKT100', 'Work jacket'),
    (2, 'BTS200', 'Safety boots'),
    (3, 'VST300', 'Hi-vis vest'),
    (4, 'GLV400', 'Gloves "Grip & Go"'),
    (5, 'PMP500', 'Pump <spare>');
INSERT INTO sizes (id, code, description) VALUES
    (1, 'M', 'Medium'), (2, 'L', 'Large'), (3, 'XL', 'Extra large'),
    (4, '42', 'EU 42'), (5, '44', 'EU 44'), (6, 'STD', 'Standard');
INSERT INTO grades (id, code, description) VALUES
    (1, 'A', 'First grade'), (2, 'B', 'Second grade');
INSERT INTO customers (id, number, name, order_reference) VALUES
    (1, 1001, 'Northwind Logistics', 'NW-7781'),
    (2, 1002, 'O''Brien & Sons', 'OB-120');
)sql";

// Stock lines: scan code of the location, product, size, grade, customer,
// non-unique quantity.
struct DemoStock {
    std::int64_t id;
    // Turned into a location id by LocationId, so it must be a code that AddLocations builds.
    const char* location;
    int product, size, grade, customer;
    int quantity;
};

constexpr std::array<DemoStock, 20> kStock{{
    {1, "A-01-01", 1, 1, 1, 0, 24},  {2, "A-01-01", 1, 2, 1, 0, 12},
    {3, "A-01-02", 2, 4, 1, 0, 10},  {4, "A-01-02", 2, 5, 2, 0, 3},
    {5, "A-01-03", 3, 2, 1, 0, 40},  {6, "A-01-04", 4, 6, 1, 0, 100},
    {7, "A-01-05", 1, 3, 1, 0, 0},   {8, "A-02-01", 5, 6, 1, 0, 2},
    {9, "A-02-02", 1, 1, 2, 0, 6},   {10, "A-02-03", 3, 3, 1, 0, 15},
    {11, "B-01-01", 1, 2, 1, 1, 20}, {12, "B-01-02", 2, 4, 1, 1, 8},
    {13, "B-01-03", 3, 1, 1, 2, 30}, {14, "B-01-04", 4, 6, 1, 2, 50},
    {15, "B-02-01", 1, 1, 1, 0, 5},  {16, "S-01-01", 5, 6, 1, 0, 4},
    {17, "S-01-02", 4, 6, 2, 0, 60}, {18, "S-01-03", 2, 5, 1, 0, 7},
    {19, "S-02-01", 5, 6, 2, 0, 1},  {20, "A-01-06", 3, 2, 1, 0, 9},
}};

// Unique items: numeric code, stock line, present.
struct DemoItem {
    std::int64_t code;
    std::int64_t stockLine;
    // False keeps the item on record but gives it no ledger entry, as with 100004.
    bool present;
};

constexpr std::array<DemoItem, 13> kItems{{
    {100001, 1, true},
    {100002, 1, true},
    {100003, 1, true},
    {100004, 1, false},
    {100011, 8, true},
    {100012, 8, true},
    {100021, 16, true},
    {100022, 16, true},
    {100031, 11, true},
    {100032, 11, true},
    {100041, 19, true},
    {100051, 7, true},
    {100052, 7, true},
}};

// Pick lines: list, sequence, location, product, size, grade, customer,
// quantity to pick, instructions, count first.
struct DemoPickLine {
    // The id of the list in kPickLists, not its number: 1 means list 5001.
    std::int64_t list;
    int sequence;
    const char* location;
    int product, size, grade, customer;
    int quantity;
    const char* instructions;
    int countFirst;
};

// List 5004 has no area because it belongs to stockroom 2, which has none.
constexpr const char* kPickLists = R"sql(
INSERT INTO pick_lists (id, number, stockroom_id, area_id, status) VALUES
    (1, 5001, 1, 1, 10),
    (2, 5002, 1, 1, 10),
    (3, 5003, 1, 2, 10),
    (4, 5004, 2, NULL, 10),
    (5, 5005, 1, 1, 10);
)sql";

// A line's id is its place in this array, from 1, and kDecorations refers to those ids: 5 and 6
// are the first two lines of list 2. A line put in before them would move the decorations to the
// wrong lines. Each line matches a kStock row in location, product, size, grade and customer, with
// enough quantity there to pick.
constexpr std::array<DemoPickLine, 14> kPickLines{{
    {1, 10, "A-01-01", 1, 1, 1, 0, 4, "", 0},
    {1, 20, "A-01-02", 2, 4, 1, 0, 2, "", 1},
    {1, 30, "A-01-03", 3, 2, 1, 0, 5, "", 0},
    {1, 40, "A-01-04", 4, 6, 1, 0, 10, "", 0},
    {2, 10, "A-01-01", 1, 2, 1, 0, 2, "Embroider the logo on the left chest.", 0},
    {2, 20, "A-02-03", 3, 3, 1, 0, 3, "Pack each vest separately & label it.", 0},
    {2, 30, "A-02-01", 5, 6, 1, 0, 1, "", 0},
    {3, 10, "B-01-01", 1, 2, 1, 1, 5, "Customer stock of Northwind.", 0},
    {3, 20, "B-01-03", 3, 1, 1, 2, 6, "", 0},
    {3, 30, "B-01-04", 4, 6, 1, 2, 10, "", 0},
    {4, 10, "S-01-02", 4, 6, 2, 0, 20, "", 0},
    {4, 20, "S-01-03", 2, 5, 1, 0, 2, "", 0},
    {5, 10, "A-01-06", 3, 2, 1, 0, 3, "", 0},
    {5, 20, "A-02-02", 1, 1, 2, 0, 2, "", 0},
}};

constexpr const char* kDecorations = R"sql(
INSERT INTO pick_line_modifications (pick_line_id, sequence, code, description) VALUES
    (5, 1, 'EMB', 'Embroidery'),
    (5, 2, 'HEM', 'Shorten sleeves by 2 cm'),
    (6, 1, 'REF', 'Extra reflective band');
INSERT INTO pick_line_emblems (pick_line_id, code, description) VALUES
    (5, 'LOGO1', 'Company logo, blue'),
    (6, 'FIRE', 'Fire warden');
)sql";

// Needs the locations to be inserted already. The plant is part of the search because a scan code
// is not unique across plants: the copies ScaledWarehouse makes keep the same codes.
std::int64_t LocationId(SqliteConnection& db, const char* scanCode) {
    auto query = db.Prepare("SELECT id FROM locations WHERE plant_id = 1 AND scan_code = ?1");
    query.Bind(1, std::string_view(scanCode));
    query.Step();
    return query.Int(0);
}

// Makes 40 locations: 3 rows of 6 for A, 2 of 6 for B and 2 of 5 for S. Their ids are left to the
// database, which is why other rows find them by scan code.
void AddLocations(SqliteConnection& db) {
    struct Block {
        const char* prefix;
        std::int64_t stockroom;
        // 0 means no area and is stored as NULL.
        std::int64_t area;
        int rows;
        int perRow;
    };
    constexpr std::array<Block, 3> kBlocks{
        {{"A", 1, 1, 3, 6}, {"B", 1, 2, 2, 6}, {"S", 2, 0, 2, 5}}};
    // Runs on through all blocks in steps of 10, so A-01-01 gets 10, B-01-01 gets 190 and S-01-01
    // gets 310.
    int sequence = 0;
    for (const Block& block : kBlocks) {
        for (int row = 1; row <= block.rows; ++row) {
            for (int place = 1; place <= block.perRow; ++place) {
                const std::string rowCode = (row < 10 ? "0" : "") + std::to_string(row);
                const std::string placeCode = (place < 10 ? "0" : "") + std::to_string(place);
                const std::string scan =
                    std::string(block.prefix) + "-" + rowCode + "-" + placeCode;
                sequence += 10;
                auto insert = db.Prepare(
                    "INSERT INTO locations (plant_id, stockroom_id, area_id, row_code, "
                    "location_code, scan_code, sequence, last_delivery) VALUES (1, ?1, ?2, ?3, "
                    "?4, ?5, ?6, ?7)");
                insert.Bind(1, block.stockroom);
                if (block.area != 0) {
                    insert.Bind(2, block.area);
                } else {
                    insert.BindNull(2);
                }
                insert.Bind(3, rowCode).Bind(4, placeCode).Bind(5, scan).Bind(6, sequence);
                // Gives a mix of delivery dates: place 1 the earlier one, places 3 and 5 the later
                // one, even places none.
                if (place % 2 == 1) {
                    insert.Bind(7, std::string_view(place == 1 ? "2009-05-07" : "2026-11-23"));
                } else {
                    insert.BindNull(7);
                }
                insert.Run();
            }
        }
    }
}

} // namespace

// The order of the steps matters: LocationId needs the rows of AddLocations, and it sees them
// before the commit because it asks on the same connection.
void DemoWarehouse::Fill(SqliteConnection& db) {
    SqliteTransaction transaction(db, TransactionKind::Write);
    db.Execute(kCatalogue);
    AddLocations(db);
    for (const DemoStock& stock : kStock) {
        db.Prepare("INSERT INTO stock_lines (id, location_id, product_id, size_id, grade_id, "
                   "customer_id, quantity) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
            .Bind(1, stock.id)
            .Bind(2, LocationId(db, stock.location))
            .Bind(3, std::int64_t{stock.product})
            .Bind(4, std::int64_t{stock.size})
            .Bind(5, std::int64_t{stock.grade})
            .Bind(6, std::int64_t{stock.customer})
            .Bind(7, std::int64_t{stock.quantity})
            .Run();
        // A line without plain stock gets no entry here; its unique items are entered one by one
        // below.
        if (stock.quantity > 0) {
            db.Prepare("INSERT INTO ledger (operation, kind, stock_line_id, delta) VALUES "
                       "('DEMO', 'initial', ?1, ?2)")
                .Bind(1, stock.id)
                .Bind(2, std::int64_t{stock.quantity})
                .Run();
        }
    }
    for (const DemoItem& item : kItems) {
        db.Prepare("INSERT INTO unique_items (code, stock_line_id, present) VALUES (?1, ?2, ?3)")
            .Bind(1, item.code)
            .Bind(2, item.stockLine)
            .Bind(3, std::int64_t{item.present ? 1 : 0})
            .Run();
        if (item.present) {
            // LastInsertId still means the unique item, since the ledger insert has not run when
            // it is read. Another insert between the two would tie the entry to the wrong item.
            db.Prepare("INSERT INTO ledger (operation, kind, stock_line_id, delta, "
                       "unique_item_id) VALUES ('DEMO', 'initial', ?1, 1, ?2)")
                .Bind(1, item.stockLine)
                .Bind(2, db.LastInsertId())
                .Run();
        }
    }
    db.Execute(kPickLists);
    // Counts through all lists without starting again, to give the ids kDecorations relies on.
    std::int64_t lineId = 0;
    for (const DemoPickLine& line : kPickLines) {
        db.Prepare("INSERT INTO pick_lines (id, pick_list_id, sequence, location_id, product_id, "
                   "size_id, grade_id, customer_id, quantity_to_pick, instructions, count_first) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
            .Bind(1, ++lineId)
            .Bind(2, line.list)
            .Bind(3, std::int64_t{line.sequence})
            .Bind(4, LocationId(db, line.location))
            .Bind(5, std::int64_t{line.product})
            .Bind(6, std::int64_t{line.size})
            .Bind(7, std::int64_t{line.grade})
            .Bind(8, std::int64_t{line.customer})
            .Bind(9, std::int64_t{line.quantity})
            .Bind(10, std::string_view(line.instructions))
            .Bind(11, std::int64_t{line.countFirst})
            .Run();
    }
    db.Execute(kDecorations);
    transaction.Commit();
}

void DemoWarehouse::Fill(PostgresStore& store) {
    // Built once in memory by the same code as a new file, then copied, so
    // both engines start from the very same rows.
    SqliteStore built(":memory:");
    // Filling and copying share this one connection, as a plain in-memory SQLite database belongs
    // to the connection that opened it. Fill has committed by the time the copy opens its own
    // transaction.
    auto db = built.Acquire();
    Fill(*db);
    WarehouseCopy::ToPostgres(*db, store);
}

} // namespace harvo::server

/*
 * Loads what the barcode sheet shows from a SQLite warehouse file into plain structs. Read opens a
 * read-only connection, starts a transaction, checks the schema version and then fills one plant
 * after another through the helper functions. They share the connection and its cache of prepared
 * statements, and they deliver rows already grouped and in print order, on which the page writer
 * relies. Failures leave as exceptions, and the connection's destructor then releases the
 * statements and the file.
 */
#include "server/sheet/sheet_reader.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "server/engines/sqlite/sqlite_error.h"
#include "server/engines/sqlite/sqlite_schema.h"
#include "server/engines/sqlite/sqlite_statement.h"

namespace harvo::server {

namespace {

// How long a query waits for another connection's lock before it fails, here ten seconds.
constexpr int kBusyTimeoutMs = 10000;

std::string NumberText(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A read-only connection that owns its statements. The server's own
// connection opens for writing and switches the journal mode, which a reader
// must not do to a file it was only asked to print.
class ReadOnlyDatabase {
public:
    explicit ReadOnlyDatabase(const std::filesystem::path& path) {
        // Without the create flag a missing file is an error instead of a new empty database.
        // SQLITE_OPEN_NOMUTEX drops SQLite's own locking of the connection, so two threads must
        // not use one object at the same time.
        const int rc = sqlite3_open_v2(path.c_str(), &m_db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and the handle has the
            // more precise message. The text is copied because closing the handle frees it.
            const std::string what = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
            // A constructor that throws gets no destructor call, so the handle is closed here.
            sqlite3_close(m_db);
            m_db = nullptr;
            throw SqliteError(rc, "cannot open " + path.string() + ": " + what);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    }
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;
    ~ReadOnlyDatabase() {
        // The statements go first, because sqlite3_close refuses a connection that still has
        // unfinalized ones.
        for (auto& [sql, statement] : m_statements) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(m_db);
    }

    // The statement for `sql`, prepared on first use and borrowed for one run:
    // it is reset when the borrow ends, so a loop takes a fresh borrow per run.
    SqliteStatement Prepare(std::string_view sql) {
        // Keyed by the SQL text, so a query that runs once per plant or per list is compiled a
        // single time. Two borrows of the same text at once would share one statement and disturb
        // each other's rows.
        auto found = m_statements.find(std::string(sql));
        if (found == m_statements.end()) {
            sqlite3_stmt* statement = nullptr;
            ThrowOnSqliteError(m_db,
                               sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()),
                                                  &statement, nullptr));
            found = m_statements.emplace(std::string(sql), statement).first;
        }
        return SqliteStatement(m_db, found->second);
    }

    void Execute(const char* sql) {
        ThrowOnSqliteError(m_db, sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
    }

private:
    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

// Must pass before the other tables are read, since their layout depends on the version.
// user_version is 0 in a SQLite file that never set it, so the lower bound turns such files away;
// the upper bound refuses a schema newer than this program knows.
void CheckSchema(ReadOnlyDatabase& db, const std::filesystem::path& path) {
    auto version = db.Prepare("PRAGMA user_version");
    version.Step();
    const std::int64_t found = version.Int(0);
    // Version 2 only added what the sheet does not read.
    if (found < 1 || found > kWarehouseSchemaVersion) {
        throw std::runtime_error(path.string() + " is not a Harvo warehouse of schema version " +
                                 NumberText(kWarehouseSchemaVersion) + " (it has version " +
                                 NumberText(found) + ")");
    }
}

std::vector<SheetStockroom> ReadStockrooms(ReadOnlyDatabase& db, std::int64_t plantId) {
    std::vector<SheetStockroom> stockrooms;
    auto rooms = db.Prepare("SELECT id, code, description FROM stockrooms WHERE plant_id = ?1 "
                            "ORDER BY code, id");
    rooms.Bind(1, plantId);
    while (rooms.Step()) {
        SheetStockroom room;
        room.code = rooms.Text(1);
        room.description = rooms.Text(2);
        // Locations outside any area come first; within an area the walking
        // order of the warehouse (sequence) is the order of the sheet.
        auto locations = db.Prepare(
            "SELECT coalesce(a.code, ''), l.scan_code, l.row_code, l.location_code FROM locations "
            "l LEFT JOIN areas a ON a.id = l.area_id WHERE l.stockroom_id = ?1 ORDER BY a.code IS "
            "NOT NULL, a.code, l.sequence, l.scan_code, l.id");
        locations.Bind(1, rooms.Int(0));
        bool first = true;
        while (locations.Step()) {
            std::string area = locations.Text(0);
            // The rows arrive sorted by area, so a change of code starts a new group: the codes
            // "", "", "A", "B" give three groups with two, one and one locations. The flag is
            // tested first because back() must not be called on an empty vector.
            if (first || room.areas.back().code != area) {
                room.areas.push_back(SheetArea{std::move(area), {}});
                first = false;
            }
            room.areas.back().locations.push_back(
                SheetLocation{locations.Text(1), locations.Text(2), locations.Text(3)});
        }
        // A stockroom without locations is dropped. SheetContents::empty() and the sentence for a
        // plant without locations both test the stockroom list alone and count on this.
        if (!room.areas.empty()) {
            stockrooms.push_back(std::move(room));
        }
    }
    return stockrooms;
}

// The location comes from the item's stock line, so an item that is not in stock still has one to
// show. The customer is optional and joined with LEFT JOIN; an item lacking one of the other
// joined rows does not appear.
std::vector<SheetUniqueItem> ReadUniqueItems(ReadOnlyDatabase& db, std::int64_t plantId) {
    std::vector<SheetUniqueItem> items;
    auto query = db.Prepare(
        "SELECT u.code, u.present, p.code, p.description, z.code, g.code, coalesce(c.name, ''), "
        "l.scan_code FROM unique_items u JOIN stock_lines sl ON sl.id = u.stock_line_id JOIN "
        "locations l ON l.id = sl.location_id JOIN products p ON p.id = sl.product_id JOIN sizes "
        "z ON z.id = sl.size_id JOIN grades g ON g.id = sl.grade_id LEFT JOIN customers c ON "
        "c.id = sl.customer_id WHERE l.plant_id = ?1 ORDER BY u.code");
    query.Bind(1, plantId);
    while (query.Step()) {
        SheetUniqueItem item;
        item.code = NumberText(query.Int(0));
        item.present = query.Int(1) != 0;
        item.productCode = query.Text(2);
        item.productDescription = query.Text(3);
        item.sizeCode = query.Text(4);
        item.gradeCode = query.Text(5);
        item.customer = query.Text(6);
        item.location = query.Text(7);
        items.push_back(std::move(item));
    }
    return items;
}

// Keeps the lists of status 10 and 20. SQLite sorts NULL first, so within a stockroom the lists
// without an area come before those with one.
std::vector<SheetPickList> ReadPickLists(ReadOnlyDatabase& db, std::int64_t plantId) {
    std::vector<SheetPickList> lists;
    // The order in which the server hands the lists out.
    auto query = db.Prepare(
        "SELECT pl.id, pl.number, pl.status, s.code, coalesce(a.code, ''), coalesce(d.code, '') "
        "FROM pick_lists pl JOIN stockrooms s ON s.id = pl.stockroom_id LEFT JOIN areas a ON "
        "a.id = pl.area_id LEFT JOIN devices d ON d.id = pl.device_id WHERE s.plant_id = ?1 AND "
        "pl.status IN (10, 20) ORDER BY s.code, a.code, pl.number, pl.id");
    query.Bind(1, plantId);
    while (query.Step()) {
        SheetPickList list;
        list.number = query.Int(1);
        list.status = query.Int(2);
        list.stockroom = query.Text(3);
        list.area = query.Text(4);
        list.device = query.Text(5);
        // The server hands a list's lines out by sequence.
        auto lines = db.Prepare(
            "SELECT pk.sequence, l.scan_code, p.code, p.description, z.code, g.code, "
            "coalesce(c.name, ''), pk.instructions, pk.quantity_to_pick, pk.count_first, pk.done "
            "FROM pick_lines pk JOIN locations l ON l.id = pk.location_id JOIN products p ON p.id "
            "= pk.product_id JOIN sizes z ON z.id = pk.size_id JOIN grades g ON g.id = "
            "pk.grade_id LEFT JOIN customers c ON c.id = pk.customer_id WHERE pk.pick_list_id = "
            "?1 ORDER BY pk.sequence, pk.id");
        // The borrow of this statement ends with each pass of the outer loop, which resets it
        // before the next list binds its own id.
        lines.Bind(1, query.Int(0));
        while (lines.Step()) {
            SheetPickLine line;
            line.sequence = lines.Int(0);
            line.location = lines.Text(1);
            line.productCode = lines.Text(2);
            line.productDescription = lines.Text(3);
            line.sizeCode = lines.Text(4);
            line.gradeCode = lines.Text(5);
            line.customer = lines.Text(6);
            line.instructions = lines.Text(7);
            line.quantity = lines.Int(8);
            line.countFirst = lines.Int(9) != 0;
            line.done = lines.Int(10) != 0;
            list.lines.push_back(std::move(line));
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

} // namespace

SheetContents SheetReader::Read(const std::filesystem::path& database) {
    ReadOnlyDatabase db(database);
    // One transaction spans all the queries, so a server writing meanwhile cannot make the pick
    // lists disagree with the locations. A plain BEGIN takes its snapshot at the first read, which
    // is the version check. If a query throws, closing the connection ends the transaction.
    db.Execute("BEGIN");
    CheckSchema(db, database);
    SheetContents contents;
    auto plants = db.Prepare("SELECT id, code, name FROM plants ORDER BY code, id");
    while (plants.Step()) {
        SheetPlant plant;
        const std::int64_t plantId = plants.Int(0);
        plant.code = plants.Text(1);
        plant.name = plants.Text(2);
        auto devices = db.Prepare("SELECT code FROM devices WHERE plant_id = ?1 ORDER BY code");
        devices.Bind(1, plantId);
        while (devices.Step()) {
            plant.devices.push_back(devices.Text(0));
        }
        plant.stockrooms = ReadStockrooms(db, plantId);
        plant.uniqueItems = ReadUniqueItems(db, plantId);
        plant.pickLists = ReadPickLists(db, plantId);
        contents.plants.push_back(std::move(plant));
    }
    db.Execute("COMMIT");
    return contents;
}

} // namespace harvo::server

/*
 * Seeds a demo database in a fresh temporary folder and serves it from a background thread of the
 * benchmark's own process. The constructor writes the long or one-line pick lists and then the
 * anchor list, each group in its own transaction, before the server starts, so requests meet
 * finished data. The lookups read the same store directly, without going through HTTP.
 */
#include "support/bench_warehouse.h"

#include <random>

#include "server/engines/sqlite/sqlite_store.h"
#include "server/exchange/demo_warehouse.h"
#include "server/http/harvo_server.h"

namespace harvo::bench {

using namespace harvo::server;

BenchWarehouse::BenchWarehouse(int pickLines, Lists lists, int anchorLines) {
    m_folder = std::filesystem::temp_directory_path() /
               ("harvo-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(m_folder);
    const std::string database = (m_folder / "w.db").string();
    m_store = std::make_unique<SqliteStore>(database);
    {
        auto db = m_store->Acquire();
        DemoWarehouse::Fill(*db);
        if (pickLines > 0) {
            // The deletes below go from child to parent: modifications and emblems are found
            // through their pick lines, so removing those lines first would leave nothing to find
            // them by. The row of list 1 stays and receives new lines.
            SqliteTransaction transaction(*db, TransactionKind::Write);
            // Only list 5001 stays in area A, its lines replaced by the long
            // list, so the handheld is handed that list and nothing else.
            db->Execute("DELETE FROM pick_line_modifications WHERE pick_line_id IN (SELECT id "
                        "FROM pick_lines WHERE pick_list_id IN (1, 2, 5));"
                        "DELETE FROM pick_line_emblems WHERE pick_line_id IN (SELECT id FROM "
                        "pick_lines WHERE pick_list_id IN (1, 2, 5));"
                        "DELETE FROM pick_lines WHERE pick_list_id IN (1, 2, 5);"
                        "DELETE FROM pick_lists WHERE id IN (2, 5);"
                        "UPDATE stock_lines SET quantity = quantity + 1000000 WHERE location_id "
                        "IN (SELECT id FROM locations WHERE scan_code IN ('A-01-03', 'A-01-04'));"
                        "INSERT INTO ledger (operation, kind, stock_line_id, delta) SELECT "
                        "'BENCH', 'initial', id, 1000000 FROM stock_lines WHERE location_id IN "
                        "(SELECT id FROM locations WHERE scan_code IN ('A-01-03', 'A-01-04'));");
            for (int n = 1; n <= pickLines; ++n) {
                // One-line lists all lie at the first location: the server
                // hands them out in an order of its own.
                const int at = lists == Lists::OneLineEach ? 1 : n;
                // The parity picks product and size to match PickLocation: odd lines take product
                // 3, size 2 at A-01-03, even ones product 4, size 6 at A-01-04. Changing one place
                // means changing the other.
                const bool odd = at % 2 == 1;
                std::int64_t list = 1;
                if (lists == Lists::OneLineEach && n > 1) {
                    list = 1000 + n;
                    db->Prepare("INSERT INTO pick_lists (id, number, stockroom_id, area_id, "
                                "status) VALUES (?1, ?1, 1, 1, 10)")
                        .Bind(1, list)
                        .Run();
                }
                db->Prepare("INSERT INTO pick_lines (pick_list_id, sequence, location_id, "
                            "product_id, size_id, grade_id, quantity_to_pick) VALUES (?5, ?1, "
                            "(SELECT id FROM locations WHERE scan_code = ?2), ?3, ?4, 1, 1)")
                    .Bind(5, list)
                    .Bind(1, std::int64_t{n} * 10)
                    .Bind(2, PickLocation(at))
                    .Bind(3, std::int64_t{odd ? 3 : 4})
                    .Bind(4, std::int64_t{odd ? 2 : 6})
                    .Run();
            }
            transaction.Commit();
        }
        if (anchorLines > 0) {
            SqliteTransaction transaction(*db, TransactionKind::Write);
            // Taken by HH02 already, as its pick list request would.
            db->Prepare("INSERT INTO pick_lists (id, number, stockroom_id, area_id, device_id, "
                        "status) VALUES (?1, ?1 + 5000, 1, 1, ?2, 20)")
                .Bind(1, kAnchorList)
                .Bind(2, kAnchorDevice)
                .Run();
            for (int n = 1; n <= anchorLines; ++n) {
                const bool odd = n % 2 == 1;
                db->Prepare("INSERT INTO pick_lines (pick_list_id, sequence, location_id, "
                            "product_id, size_id, grade_id, quantity_to_pick) VALUES (?5, ?1, "
                            "(SELECT id FROM locations WHERE scan_code = ?2), ?3, ?4, 1, 1)")
                    .Bind(5, kAnchorList)
                    .Bind(1, std::int64_t{n} * 10)
                    .Bind(2, PickLocation(n))
                    .Bind(3, std::int64_t{odd ? 3 : 4})
                    .Bind(4, std::int64_t{odd ? 2 : 6})
                    .Run();
            }
            transaction.Commit();
        }
    }
    ServerOptions options;
    options.databasePath = database;
    // Port 0 lets the system choose a free port, read back into m_port so that url() need not ask
    // the server.
    options.listenPort = 0;
    options.threads = 2;
    options.namespaceBase = "http://harvo.org";
    m_server = std::make_unique<HarvoServer>(options, *m_store, m_log);
    m_port = m_server->port();
    m_thread = std::thread([this] { m_server->Run(StopSignals::Ignore); });
}

// Stop ends Run so that the join can return; the server goes before the store it works on, and
// both before the folder with the database.
BenchWarehouse::~BenchWarehouse() {
    m_server->Stop();
    m_thread.join();
    m_server.reset();
    m_store.reset();
    // With an error code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

std::string BenchWarehouse::url() const {
    return "http://127.0.0.1:" + std::to_string(m_port) +
           "/zevgenericwebservice/ZEVGenericWebService?WSDL";
}

std::string BenchWarehouse::PickLocation(int n) {
    return n % 2 == 1 ? "A-01-03" : "A-01-04";
}

// The result of Step is not looked at, so the code has to exist in plant 1.
std::int64_t BenchWarehouse::LocationId(const std::string& scanCode) {
    auto db = m_store->Acquire();
    auto query = db->Prepare("SELECT id FROM locations WHERE plant_id = 1 AND scan_code = ?1");
    query.Bind(1, scanCode);
    query.Step();
    return query.Int(0);
}

// A count yields one row even when nothing matches, so an unknown list gives 0. A line counts as
// picked once quantity_picked holds a value, even 0.
std::int64_t BenchWarehouse::PickedLines(std::int64_t list) {
    auto db = m_store->Acquire();
    auto query = db->Prepare(
        "SELECT count(*) FROM pick_lines WHERE pick_list_id = ?1 AND quantity_picked IS NOT NULL");
    query.Bind(1, list);
    query.Step();
    return query.Int(0);
}

} // namespace harvo::bench

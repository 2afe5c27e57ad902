/*
 * Builds filled test warehouses and runs a HarvoServer over one on a thread of the test process.
 * FillTestWarehouse writes the rows into SQLite; for PostgreSQL the same rows are built in memory
 * and copied over, so both engines start alike. TestServer owns either m_store or m_postgres, and
 * its query methods choose their path by whether m_postgres is set. They go to the store directly
 * and not through the server. Checks written for SQLite run on View, which copies a PostgreSQL
 * warehouse anew on each call.
 */
#include "test_server.h"

#include <unistd.h>

#include <atomic>
#include <random>

#include "postgres_instance.h"
#include "server/exchange/demo_warehouse.h"
#include "server/exchange/warehouse_copy.h"
#include "warehouse_checks.h"

namespace harvo::server::testing {

TempFolder::TempFolder() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        m_path = base / ("harvo-server-test-" + std::to_string(random()));
        // create_directory returns false when the folder already exists, so a number in use leads
        // to another draw; other failures throw.
        if (std::filesystem::create_directory(m_path)) {
            return;
        }
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void FillTestWarehouse(SqliteStore& store) {
    auto db = store.Acquire();
    DemoWarehouse::Fill(*db);
    db->Execute(R"sql(
        INSERT INTO plants (id, code, name, uses_areas) VALUES (2, 'OTHER', 'Other plant', 0);
        INSERT INTO stockrooms (id, plant_id, code, description) VALUES (3, 2, 'OTH', 'Other');
        INSERT INTO devices (id, plant_id, code, default_stockroom_id) VALUES (6001, 2, 'OT01', 3);
        INSERT INTO locations (id, plant_id, stockroom_id, scan_code) VALUES
            (1001, 2, 3, 'O-01-01');
        INSERT INTO stock_lines (id, location_id, product_id, size_id, grade_id, quantity)
            VALUES (1001, 1001, 1, 1, 1, 5);
        INSERT INTO ledger (operation, kind, stock_line_id, delta) VALUES ('DEMO', 'initial', 1001, 5);
        INSERT INTO unique_items (id, code, stock_line_id) VALUES (9001, 900001, 1001);
        INSERT INTO ledger (operation, kind, stock_line_id, delta, unique_item_id)
            VALUES ('DEMO', 'initial', 1001, 1, 9001);
        INSERT INTO pick_lists (id, number, stockroom_id, status) VALUES (90, 9001, 3, 10);
    )sql");
}

std::string EngineName(Engine engine) {
    return engine == Engine::Sqlite ? "Sqlite" : "Postgres";
}

// If the constructor throws, the static stays uninitialised and the next call tries again.
PostgresInstance& SharedPostgres() {
    // One cluster for the whole test program, stopped at exit.
    static PostgresInstance instance({.durable = false, .logFile = {}});
    return instance;
}

std::string NewPostgresDatabase() {
    // Each warehouse is a schema of its own in one database, quicker to make
    // than a database.
    PostgresInstance& instance = SharedPostgres();
    static const std::string url = instance.CreateDatabase("tests");
    static std::atomic<int> next{0};
    // The atomic counter gives concurrent callers different schemas: w0, w1 and so on.
    const std::string schema = "w" + std::to_string(next.fetch_add(1));
    pqxx::connection admin(instance.AdminConnection("tests"));
    pqxx::nontransaction work(admin);
    work.exec0("CREATE SCHEMA " + schema + " AUTHORIZATION harvo");
    // %3D is an encoded equals sign, so for w0 the option reads -csearch_path=w0. Connections
    // opened with this URL then find unqualified table names in their own schema.
    return url + "?options=-csearch_path%3D" + schema;
}

std::unique_ptr<PostgresStore> NewPostgresTestWarehouse(std::size_t connections) {
    auto store = std::make_unique<PostgresStore>(NewPostgresDatabase(), connections);
    SqliteStore built(":memory:");
    FillTestWarehouse(built);
    auto db = built.Acquire();
    WarehouseCopy::ToPostgres(*db, *store);
    return store;
}

TestServer::TestServer(const std::function<void(ServerOptions&)>& adjust)
    : TestServer(Engine::Sqlite, adjust) {}

TestServer::TestServer(Engine engine, const std::function<void(ServerOptions&)>& adjust)
    : m_engine(engine) {
    ServerOptions options;
    options.databasePath = (m_folder.path() / "warehouse.db").string();
    options.listenHost = "127.0.0.1";
    options.listenPort = 0;
    options.namespaceBase = "http://harvo.org";
    options.threads = 4;
    // Runs after the defaults and before any store is made, so a changed databasePath or thread
    // count takes effect below.
    if (adjust) {
        adjust(options);
    }
    if (engine == Engine::Postgres) {
        // The pool grows with the threads: the default 4 gives 9 connections, and 8 would give 17.
        m_postgres = NewPostgresTestWarehouse(2 * options.threads + 1);
        m_server = std::make_unique<HarvoServer>(options, *m_postgres, m_log);
    } else {
        m_store = std::make_unique<SqliteStore>(options.databasePath);
        FillTestWarehouse(*m_store);
        m_server = std::make_unique<HarvoServer>(options, *m_store, m_log);
    }
    // Started last, because Run works with the server, the store and the log set up before it.
    m_thread = std::thread([this] { m_server->Run(StopSignals::Ignore); });
}

WarehouseStore& TestServer::warehouse() {
    if (m_postgres) {
        return *m_postgres;
    }
    return *m_store;
}

SqliteStore& TestServer::View() {
    if (!m_postgres) {
        return *m_store;
    }
    // Drops the previous copy, so on PostgreSQL a reference from an earlier View call is no longer
    // valid, also after a call to Violations.
    m_view.reset();
    m_view = std::make_unique<SqliteStore>(":memory:");
    auto db = m_view->Acquire();
    WarehouseCopy::ToSqlite(*m_postgres, *db);
    return *m_view;
}

std::vector<std::string> TestServer::Violations() {
    return InvariantViolations(View());
}

std::string TestServer::log() const {
    m_server->FlushLog();
    return m_log.str();
}

TestServer::~TestServer() {
    // Stop must come before join, which waits for Run to return. The members then go in reverse
    // order: the server before the log and stores it was given, and the folder after the SQLite
    // store whose file it holds.
    m_server->Stop();
    m_thread.join();
}

std::int64_t TestServer::Scalar(const std::string& sql) {
    if (m_postgres) {
        auto lease = m_postgres->pool().Acquire();
        // Declared after the lease, so the transaction ends while the connection is still held.
        // Being read-only, it makes PostgreSQL refuse a statement that writes.
        pqxx::read_transaction work(lease.connection());
        const pqxx::result result = work.exec(sql);
        // No row and NULL both give 0, so a SUM over no rows reads as 0 here.
        return result.empty() || result[0][0].is_null() ? 0 : result[0][0].as<long>();
    }
    auto db = m_store->Acquire();
    auto query = db->Prepare(sql);
    return query.Step() ? query.Int(0) : 0;
}

} // namespace harvo::server::testing

namespace harvo::server::testing {

// On SQLite, columns sets how many values are read from each row; on PostgreSQL every selected
// field is taken. Pass the number selected to get the same shape from both: a row of 5 and NULL
// with columns 2 gives 5 and nullopt.
std::vector<std::vector<std::optional<std::int64_t>>> TestServer::Integers(const std::string& sql,
                                                                           int columns) {
    std::vector<std::vector<std::optional<std::int64_t>>> rows;
    if (m_postgres) {
        auto lease = m_postgres->pool().Acquire();
        pqxx::read_transaction work(lease.connection());
        for (const auto& row : work.exec(sql)) {
            auto& values = rows.emplace_back();
            for (const auto& field : row) {
                values.push_back(field.is_null() ? std::nullopt
                                                 : std::optional<std::int64_t>(field.as<long>()));
            }
        }
        return rows;
    }
    auto db = m_store->Acquire();
    auto query = db->Prepare(sql);
    while (query.Step()) {
        auto& values = rows.emplace_back();
        for (int i = 0; i < columns; ++i) {
            values.push_back(query.OptionalInt(i));
        }
    }
    return rows;
}

void TestServer::Execute(const std::string& sql) {
    if (m_postgres) {
        auto lease = m_postgres->pool().Acquire();
        pqxx::work work(lease.connection());
        work.exec(sql);
        // Without the commit, pqxx would roll the statement back when work goes out of scope.
        work.commit();
        return;
    }
    auto db = m_store->Acquire();
    db->Execute(sql.c_str());
}

// Returns -1 when no location has the code. The code is passed as a parameter, so quotes in it
// need no escaping.
std::int64_t TestServer::LocationId(const std::string& scanCode) {
    if (m_postgres) {
        auto lease = m_postgres->pool().Acquire();
        pqxx::read_transaction work(lease.connection());
        const pqxx::result result =
            work.exec_params("SELECT id FROM locations WHERE scan_code = $1", scanCode);
        return result.empty() ? -1 : result[0][0].as<long>();
    }
    auto db = m_store->Acquire();
    auto query = db->Prepare("SELECT id FROM locations WHERE scan_code = ?1");
    query.Bind(1, scanCode);
    return query.Step() ? query.Int(0) : -1;
}

} // namespace harvo::server::testing

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/engines/postgres/postgres_store.h"
#include "server/engines/sqlite/sqlite_store.h"
#include "server/http/harvo_server.h"
#include "server/http/server_options.h"

namespace harvo::server::testing {

// A temporary folder removed with everything in it when the object goes.
class TempFolder final {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Fills a new store with the demo warehouse plus a second plant OTHER (device
// OT01, id 6001) with stockroom OTH (id 3), location O-01-01 (id 1001), stock
// line 1001 and unique item 900001, so tests can reach across plants.
void FillTestWarehouse(SqliteStore& store);

// The two engines the store runs on; tests of the store run on both.
enum class Engine { Sqlite, Postgres };
inline constexpr Engine kEngines[] = {Engine::Sqlite, Engine::Postgres};
// "Sqlite" or "Postgres", for the names of parameterised tests.
std::string EngineName(Engine engine);

// A new empty warehouse database on this process's own PostgreSQL cluster,
// started on first use and stopped when the process ends; its URL. Throws
// when PostgreSQL cannot be started, so the test fails.
std::string NewPostgresDatabase();
// That cluster, to stop and start it under a running server.
class PostgresInstance;
PostgresInstance& SharedPostgres();
// A new PostgreSQL warehouse filled like FillTestWarehouse.
std::unique_ptr<PostgresStore> NewPostgresTestWarehouse(std::size_t connections = 8);

// harvo-server in this process on 127.0.0.1 and an ephemeral port, over a fresh
// demo warehouse; stopped and joined when the object goes.
class TestServer final {
public:
    explicit TestServer(const std::function<void(ServerOptions&)>& adjust = {});
    explicit TestServer(Engine engine, const std::function<void(ServerOptions&)>& adjust = {});
    ~TestServer();

    Engine engine() const { return m_engine; }
    std::uint16_t port() const { return m_server->port(); }
    // The SQLite store; only for a server on SQLite.
    SqliteStore& store() { return *m_store; }
    WarehouseStore& warehouse();
    // The warehouse as it is now, in SQLite, for reading with the checks and
    // queries written for the file: the store itself on SQLite, a copy made
    // now on PostgreSQL (changes to the copy are lost).
    SqliteStore& View();
    std::vector<std::string> Violations();
    // Every line logged so far.
    std::string log() const;

    // One integer from a query of the test's own (a constant SQL text that
    // both engines read alike).
    std::int64_t Scalar(const std::string& sql);
    // Every row of a query of the test's own whose `columns` columns are
    // integers or NULL.
    std::vector<std::vector<std::optional<std::int64_t>>> Integers(const std::string& sql,
                                                                   int columns);
    // Runs a statement of the test's own (a constant SQL text) in the store.
    void Execute(const std::string& sql);
    // The identifier of the demo location with this scan code.
    std::int64_t LocationId(const std::string& scanCode);

private:
    Engine m_engine = Engine::Sqlite;
    TempFolder m_folder;
    std::unique_ptr<SqliteStore> m_store;
    std::unique_ptr<PostgresStore> m_postgres;
    std::unique_ptr<SqliteStore> m_view;
    std::ostringstream m_log;
    std::unique_ptr<HarvoServer> m_server;
    std::thread m_thread;
};

} // namespace harvo::server::testing

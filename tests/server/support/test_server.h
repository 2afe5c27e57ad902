#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "server/harvo_server.h"
#include "server/server_options.h"
#include "server/sqlite_store.h"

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

// harvo-server in this process on 127.0.0.1 and an ephemeral port, over a fresh
// demo warehouse; stopped and joined when the object goes.
class TestServer final {
public:
    explicit TestServer(const std::function<void(ServerOptions&)>& adjust = {});
    ~TestServer();

    std::uint16_t port() const { return m_server->port(); }
    SqliteStore& store() { return *m_store; }
    std::string log() const { return m_log.str(); }

    // One integer from a query of the test's own (a constant SQL text).
    std::int64_t Scalar(const std::string& sql);
    // The identifier of the demo location with this scan code.
    std::int64_t LocationId(const std::string& scanCode);

private:
    TempFolder m_folder;
    std::unique_ptr<SqliteStore> m_store;
    std::ostringstream m_log;
    std::unique_ptr<HarvoServer> m_server;
    std::thread m_thread;
};

} // namespace harvo::server::testing

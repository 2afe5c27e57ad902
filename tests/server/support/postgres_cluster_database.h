#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <pqxx/connection>

#include "cluster_database.h"
#include "postgres_instance.h"

namespace harvo::server::testing {

// A PostgreSQL cluster of the test's own with one warehouse database that
// every instance connects to. Restart is a fast shutdown and a new start on
// the same port and data, as when an operator restarts the database server.
class PostgresClusterDatabase final : public ClusterDatabase {
public:
    explicit PostgresClusterDatabase(const std::filesystem::path& folder);

    Engine engine() const override { return Engine::Postgres; }
    std::string Url() const override { return m_url; }
    bool CanRestart() const override { return true; }
    void Restart() override;
    void Execute(const std::string& sql) override;
    std::vector<std::int64_t> Column(const std::string& sql) override;

private:
    // One connection for the test's own statements, opened again after a
    // restart.
    pqxx::connection& Connection();

    PostgresInstance m_server;
    std::string m_url;
    std::unique_ptr<pqxx::connection> m_connection;
};

} // namespace harvo::server::testing

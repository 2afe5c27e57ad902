#pragma once

#include <filesystem>

#include "cluster_database.h"

namespace harvo::server::testing {

// One SQLite file the instances share through SQLite's own file locks: the
// embedded engine, as the baseline beside a database server.
class SqliteClusterDatabase final : public ClusterDatabase {
public:
    explicit SqliteClusterDatabase(std::filesystem::path file) : m_file(std::move(file)) {}

    Engine engine() const override { return Engine::Sqlite; }
    std::string Url() const override { return m_file.string(); }
    bool CanRestart() const override { return false; }
    void Restart() override;
    void Execute(const std::string& sql) override;
    std::vector<std::int64_t> Column(const std::string& sql) override;

private:
    std::filesystem::path m_file;
};

} // namespace harvo::server::testing

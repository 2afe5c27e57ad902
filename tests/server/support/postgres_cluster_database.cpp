#include "postgres_cluster_database.h"

#include <pqxx/pqxx>

namespace harvo::server::testing {

PostgresClusterDatabase::PostgresClusterDatabase(const std::filesystem::path& folder)
    : m_server(PostgresInstance::Options{.durable = true, .logFile = folder / "postgres.log"}),
      m_url(m_server.CreateDatabase("warehouse")) {}

void PostgresClusterDatabase::Restart() {
    m_server.Stop();
    m_server.Start();
}

void PostgresClusterDatabase::Execute(const std::string& sql) {
    pqxx::connection connection(m_server.AdminConnection("warehouse"));
    pqxx::work transaction(connection);
    transaction.exec(sql);
    transaction.commit();
}

std::vector<std::int64_t> PostgresClusterDatabase::Column(const std::string& sql) {
    pqxx::connection connection(m_server.AdminConnection("warehouse"));
    pqxx::read_transaction transaction(connection);
    std::vector<std::int64_t> values;
    for (const auto& row : transaction.exec(sql)) {
        values.push_back(row[0].as<std::int64_t>());
    }
    return values;
}

} // namespace harvo::server::testing

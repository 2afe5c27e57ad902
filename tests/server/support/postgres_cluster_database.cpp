/*
 * Gives tests a warehouse database on a private PostgreSQL server, running their statements over
 * one connection opened on first use and kept until a restart.
 */
#include "postgres_cluster_database.h"

#include <pqxx/pqxx>

namespace harvo::server::testing {

PostgresClusterDatabase::PostgresClusterDatabase(const std::filesystem::path& folder)
    : m_server(PostgresInstance::Options{.durable = true, .logFile = folder / "postgres.log"}),
      m_url(m_server.CreateDatabase("warehouse")) {}

pqxx::connection& PostgresClusterDatabase::Connection() {
    if (!m_connection || !m_connection->is_open()) {
        m_connection = std::make_unique<pqxx::connection>(m_server.AdminConnection("warehouse"));
    }
    return *m_connection;
}

void PostgresClusterDatabase::Restart() {
    // Dropped before the shutdown ends its session. A kept object could still report itself open,
    // and the next statement would then fail instead of getting a new connection from Connection.
    m_connection.reset();
    m_server.Stop();
    m_server.Start();
}

void PostgresClusterDatabase::Execute(const std::string& sql) {
    pqxx::work transaction(Connection());
    transaction.exec(sql);
    transaction.commit();
}

std::vector<std::int64_t> PostgresClusterDatabase::Column(const std::string& sql) {
    pqxx::read_transaction transaction(Connection());
    std::vector<std::int64_t> values;
    for (const auto& row : transaction.exec(sql)) {
        values.push_back(row[0].as<std::int64_t>());
    }
    return values;
}

} // namespace harvo::server::testing

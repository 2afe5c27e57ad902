/*
 * Runs a test's statements directly on the shared SQLite file, opening a connection of its own for
 * each call.
 */
#include "sqlite_cluster_database.h"

#include <stdexcept>

#include "server/engines/sqlite/sqlite_connection.h"

namespace harvo::server::testing {

void SqliteClusterDatabase::Restart() {
    throw std::logic_error("an SQLite file has no server to restart");
}

void SqliteClusterDatabase::Execute(const std::string& sql) {
    SqliteConnection db(m_file.string());
    // sql must end with its own semicolon, as COMMIT follows in the same text; the newline keeps a
    // closing -- comment from swallowing it.
    db.Execute(("BEGIN;\n" + sql + "\nCOMMIT;").c_str());
}

std::vector<std::int64_t> SqliteClusterDatabase::Column(const std::string& sql) {
    SqliteConnection db(m_file.string());
    auto query = db.Prepare(sql);
    std::vector<std::int64_t> values;
    while (query.Step()) {
        values.push_back(query.Int(0));
    }
    return values;
}

} // namespace harvo::server::testing

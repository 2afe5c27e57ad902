#include "server/sqlite_connection.h"

#include <chrono>
#include <thread>

#include <sqlite3.h>

#include "server/sqlite_error.h"

namespace harvo::server {

namespace {

constexpr auto kBusyStep = std::chrono::microseconds(250);
constexpr int kBusyTimeoutMs = 10000;

// Waits for another writer in short, even steps for up to the busy time-out.
// SQLite's own handler sleeps in growing steps of up to 100 ms, which leaves
// the lock idle long after its holder committed and shows as tail latency.
int WaitWhileBusy(void*, int attempts) {
    if (attempts * kBusyStep >= std::chrono::milliseconds(kBusyTimeoutMs)) {
        return 0;
    }
    std::this_thread::sleep_for(kBusyStep);
    return 1;
}

} // namespace

SqliteConnection::SqliteConnection(const std::string& path) {
    const int rc =
        sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string what = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(rc, "cannot open " + path + ": " + what);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, WaitWhileBusy, nullptr);
    // WAL lets readers run beside the one writer; FULL makes every commit reach
    // the disk before the answer goes out, so a confirmed pick survives a power
    // cut.
    Execute("PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=FULL;"
            "PRAGMA foreign_keys=ON;"
            "PRAGMA wal_autocheckpoint=1000;");
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, statement] : m_statements) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(m_db);
}

SqliteStatement SqliteConnection::Prepare(std::string_view sql) {
    auto found = m_statements.find(std::string(sql));
    if (found == m_statements.end()) {
        sqlite3_stmt* statement = nullptr;
        ThrowOnSqliteError(m_db,
                           sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                                              SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
        found = m_statements.emplace(std::string(sql), statement).first;
    }
    return SqliteStatement(m_db, found->second);
}

void SqliteConnection::Execute(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string what = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SqliteError(rc, what);
    }
}

std::int64_t SqliteConnection::LastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

std::vector<std::string> SqliteConnection::PreparedStatements() const {
    std::vector<std::string> texts;
    texts.reserve(m_statements.size());
    for (const auto& [sql, statement] : m_statements) {
        texts.push_back(sql);
    }
    return texts;
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, TransactionKind kind)
    : m_connection(connection) {
    m_connection.Execute(kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqliteTransaction::~SqliteTransaction() {
    if (m_open) {
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteTransaction::Commit() {
    m_connection.Execute("COMMIT");
    m_open = false;
}

} // namespace harvo::server

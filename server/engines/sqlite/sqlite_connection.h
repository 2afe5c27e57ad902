#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/engines/sqlite/sqlite_statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace harvo::server {

enum class TransactionKind { Read, Write };

// One connection to the warehouse database with its own cache of prepared
// statements. Used by one thread at a time; the store hands connections out
// from a pool.
class SqliteConnection final {
public:
    explicit SqliteConnection(const std::string& path);
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // The cached statement for `sql`, prepared on first use. `sql` is always a
    // constant of the program, never text that came in with a request. It may
    // be written for both engines: $N parameters, COLLATE "C" for byte order.
    SqliteStatement Prepare(std::string_view sql);
    // Runs one or more statements without results (schema, pragmas).
    void Execute(const char* sql);
    std::int64_t LastInsertId() const;
    // The text of every statement prepared so far, as SQLite runs it, in no
    // particular order.
    std::vector<std::string> PreparedStatements() const;

    sqlite3* handle() const { return m_db; }

    // How long a statement waits for a lock another connection holds.
    static constexpr std::chrono::milliseconds kBusyTimeout{10000};
    struct BusyWait {
        std::chrono::milliseconds limit = kBusyTimeout;
        std::chrono::steady_clock::time_point since;
    };

    // The transaction statements, prepared once with the connection; used
    // through SqliteTransaction. Inside a group they take, release and roll
    // back a savepoint instead.
    void Begin(TransactionKind kind);
    void Commit();
    // Ends an open transaction; does nothing when none is open.
    void Rollback() noexcept;

    // A group of requests in one write transaction (GroupWriter).
    void BeginGroup();
    void CommitGroup();
    void RollbackGroup() noexcept;
    // Leaves group mode after SQLite rolled the transaction back itself.
    void EndGroup() { m_inGroup = false; }

private:
    void RunFixed(sqlite3_stmt* statement);
    void Close();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_beginImmediate = nullptr;
    sqlite3_stmt* m_commit = nullptr;
    sqlite3_stmt* m_rollback = nullptr;
    sqlite3_stmt* m_savepoint = nullptr;
    sqlite3_stmt* m_release = nullptr;
    sqlite3_stmt* m_rollbackTo = nullptr;
    bool m_inGroup = false;
    BusyWait m_busy;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

// One transaction; rolled back when it ends without Commit. Writers take the
// write lock at the start (BEGIN IMMEDIATE), so a request never fails half-way
// because another writer got there first.
class SqliteTransaction final {
public:
    SqliteTransaction(SqliteConnection& connection, TransactionKind kind);
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    void Commit();

private:
    SqliteConnection& m_connection;
    bool m_open = true;
};

} // namespace harvo::server

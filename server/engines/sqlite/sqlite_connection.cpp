#include "server/engines/sqlite/sqlite_connection.h"

#include <chrono>
#include <thread>

#include <sqlite3.h>

#include "server/engines/sqlite/sqlite_error.h"
#include "server/warehouse/no_wait_scope.h"

namespace harvo::server {

namespace {

constexpr auto kBusyStep = std::chrono::microseconds(250);
// How long a commit waits for readers to restart a full log.
constexpr std::chrono::milliseconds kRestartWait{100};

// Waits for another writer in short, even steps for up to the busy time-out,
// counted on the clock, so oversleeping does not stretch it. SQLite's own
// handler sleeps in growing steps of up to 100 ms, which leaves the lock idle
// long after its holder committed and shows as tail latency. A thread that
// must not wait gives up at once.
int WaitWhileBusy(void* state, int attempts) {
    if (NoWaitScope::Active()) {
        return 0;
    }
    auto& busy = *static_cast<SqliteConnection::BusyWait*>(state);
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0) {
        busy.since = now;
    } else if (now - busy.since >= busy.limit) {
        return 0;
    }
    std::this_thread::sleep_for(kBusyStep);
    return 1;
}

// Pages in the WAL after a commit beyond which the committer checkpoints:
// from the first, what readers allow (never waiting); from the second, the
// whole log, waiting for readers of older snapshots, so the next commit
// starts the log from its beginning again. With the journal size limit the
// file stays below about 16 MiB plus one transaction under any load.
constexpr int kPassiveCheckpointPages = 1000;
constexpr int kRestartCheckpointPages = 4096;

int CheckpointAfterCommit(void* busyWait, sqlite3* db, const char* schema, int pages) {
    if (pages >= kRestartCheckpointPages) {
        // Readers are short; one that is not does not hold up the commit
        // long, and the restart is tried again after the next commit.
        auto& busy = *static_cast<SqliteConnection::BusyWait*>(busyWait);
        busy.limit = kRestartWait;
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
        busy.limit = SqliteConnection::kBusyTimeout;
    } else if (pages >= kPassiveCheckpointPages) {
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    // A checkpoint that could not finish is tried again after the next commit;
    // the commit itself has succeeded.
    return SQLITE_OK;
}

// Memory statistics cost a global lock on every allocation, shared by all
// connections; the server does not read them. This has to happen before
// SQLite initialises itself; when something else already did, it stays on.
void ConfigureOnce() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)configured;
}

sqlite3_stmt* PrepareFixed(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    ThrowOnSqliteError(
        db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
    return statement;
}

// A statement written for both engines in SQLite's words: $N parameters are
// numbered ?N (SQLite would take "$1" for a name and number it by where it
// first appears), and byte order, COLLATE "C", is SQLite's default and goes.
// Text inside quotes stays as it is.
std::string SqliteText(std::string_view sql) {
    constexpr std::string_view kByteOrder = " COLLATE \"C\"";
    std::string text;
    text.reserve(sql.size());
    bool quoted = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && c == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' &&
                   sql[i + 1] <= '9') {
            text += '?';
            continue;
        } else if (!quoted && c == ' ' && sql.substr(i, kByteOrder.size()) == kByteOrder) {
            i += kByteOrder.size() - 1;
            continue;
        }
        text += c;
    }
    return text;
}

} // namespace

SqliteConnection::SqliteConnection(const std::string& path) {
    ConfigureOnce();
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
    sqlite3_busy_handler(m_db, WaitWhileBusy, &m_busy);
    // WAL lets readers run beside the one writer; FULL makes every commit reach
    // the disk before the answer goes out, so a confirmed pick survives a power
    // cut.
    try {
        Execute("PRAGMA journal_mode=WAL;"
                "PRAGMA synchronous=FULL;"
                "PRAGMA foreign_keys=ON;"
                "PRAGMA journal_size_limit=16777216;");
        sqlite3_wal_hook(m_db, CheckpointAfterCommit, &m_busy);
        m_begin = PrepareFixed(m_db, "BEGIN");
        m_beginImmediate = PrepareFixed(m_db, "BEGIN IMMEDIATE");
        m_commit = PrepareFixed(m_db, "COMMIT");
        m_rollback = PrepareFixed(m_db, "ROLLBACK");
        m_savepoint = PrepareFixed(m_db, "SAVEPOINT request");
        m_release = PrepareFixed(m_db, "RELEASE request");
        m_rollbackTo = PrepareFixed(m_db, "ROLLBACK TO request");
    } catch (...) {
        Close();
        throw;
    }
}

void SqliteConnection::Close() {
    for (sqlite3_stmt* statement :
         {m_begin, m_beginImmediate, m_commit, m_rollback, m_savepoint, m_release, m_rollbackTo}) {
        sqlite3_finalize(statement);
    }
    for (auto& [sql, statement] : m_statements) {
        sqlite3_finalize(statement);
    }
    m_statements.clear();
    sqlite3_close(m_db);
    m_db = nullptr;
}

void SqliteConnection::Begin(TransactionKind kind) {
    if (m_inGroup) {
        if (sqlite3_get_autocommit(m_db)) {
            // SQLite rolled the group's transaction back (a full disk, an I/O
            // error): a savepoint now would start a transaction of its own
            // and commit apart from the group.
            throw SqliteError(SQLITE_ABORT, "the group's transaction was rolled back");
        }
        return RunFixed(m_savepoint);
    }
    RunFixed(kind == TransactionKind::Write ? m_beginImmediate : m_begin);
}

void SqliteConnection::Commit() {
    RunFixed(m_inGroup ? m_release : m_commit);
}

void SqliteConnection::Rollback() noexcept {
    if (m_inGroup) {
        // Undoes this request's changes and leaves the group's transaction
        // open for the others.
        for (sqlite3_stmt* statement : {m_rollbackTo, m_release}) {
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        return;
    }
    sqlite3_step(m_rollback);
    sqlite3_reset(m_rollback);
}

void SqliteConnection::BeginGroup() {
    RunFixed(m_beginImmediate);
    m_inGroup = true;
}

void SqliteConnection::CommitGroup() {
    m_inGroup = false;
    RunFixed(m_commit);
}

void SqliteConnection::RollbackGroup() noexcept {
    m_inGroup = false;
    sqlite3_step(m_rollback);
    sqlite3_reset(m_rollback);
}

void SqliteConnection::RunFixed(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) {
        ThrowOnSqliteError(m_db, rc);
    }
}

SqliteConnection::~SqliteConnection() {
    Close();
}

SqliteStatement SqliteConnection::Prepare(std::string_view sql) {
    auto found = m_statements.find(std::string(sql));
    if (found == m_statements.end()) {
        const std::string text = SqliteText(sql);
        sqlite3_stmt* statement = nullptr;
        ThrowOnSqliteError(m_db,
                           sqlite3_prepare_v3(m_db, text.data(), static_cast<int>(text.size()),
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
        texts.emplace_back(sqlite3_sql(statement));
    }
    return texts;
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, TransactionKind kind)
    : m_connection(connection) {
    m_connection.Begin(kind);
}

SqliteTransaction::~SqliteTransaction() {
    if (m_open) {
        m_connection.Rollback();
    }
}

void SqliteTransaction::Commit() {
    m_connection.Commit();
    m_open = false;
}

} // namespace harvo::server

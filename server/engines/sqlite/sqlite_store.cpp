/*
 * Opens a warehouse database, brings its schema up to date and runs units of work on it in
 * transactions. The constructor finishes the schema on one connection, which then becomes the
 * first of the pool, and only after that creates the writer. Reads lease a pooled connection,
 * while writes go to the writer when there is one; both end in RunIn, which hands the work a
 * SqliteDatabase over the chosen connection. The pool is shared between threads and is touched
 * only under m_poolMutex once the store is built.
 */
#include "server/engines/sqlite/sqlite_store.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "server/engines/sqlite/sqlite_error.h"
#include "server/engines/sqlite/sqlite_schema.h"
#include "server/warehouse/database_statement.h"
#include "server/warehouse/warehouse_database.h"

namespace harvo::server {

namespace {

// A statement of the connection's cache as the warehouse's operations use it.
class SqliteQuery final : public DatabaseStatement {
public:
    SqliteQuery(SqliteConnection& connection, std::string_view sql)
        : m_connection(connection), m_statement(connection.Prepare(sql)) {}

    bool Step() override { return m_statement.Step(); }
    void Run() override { m_statement.Run(); }
    // The id belongs to the connection, so it is read right after the run, before another insert
    // on this connection can replace it.
    std::int64_t Insert() override {
        m_statement.Run();
        return m_connection.LastInsertId();
    }
    std::int64_t Int(int column) const override { return m_statement.Int(column); }
    std::string Text(int column) const override { return m_statement.Text(column); }
    bool IsNull(int column) const override { return m_statement.IsNull(column); }

private:
    void BindInt(int index, std::int64_t value) override { m_statement.Bind(index, value); }
    void BindText(int index, std::string_view value) override { m_statement.Bind(index, value); }
    void BindNull(int index) override { m_statement.BindNull(index); }

    SqliteConnection& m_connection;
    SqliteStatement m_statement;
};

// The statements SQLite writes in its own way: the clock is a row, and the
// delivery of an answer belongs to the one server on the file.
std::string_view EngineSql(EngineStatement statement) {
    switch (statement) {
    // Raises and reads the clock in one statement. The row starts at 0, so the first tick returned
    // is 1.
    case EngineStatement::NextTick:
        return "UPDATE clock SET seq = seq + 1 WHERE id = 1 RETURNING seq";
    // Keeps one row per device: a second save overwrites the first. It also sets delivered back to
    // -1, and RepeatableWrite does not find the row until that becomes 0, as LoseOpenDeliveries
    // makes it.
    case EngineStatement::SaveLastWrite:
        return "INSERT INTO last_writes (device_id, function, request, answer, at_ms, serial, "
               "delivered) VALUES (?1, ?2, ?3, ?4, ?5, ?6, -1) ON CONFLICT (device_id) DO UPDATE "
               "SET function = excluded.function, request = excluded.request, answer = "
               "excluded.answer, at_ms = excluded.at_ms, serial = excluded.serial, delivered = -1";
    case EngineStatement::RepeatableWrite:
        return "SELECT answer, serial FROM last_writes WHERE device_id = ?1 AND function = ?2 AND "
               "request = ?3 AND delivered = 0 AND at_ms >= ?4";
    case EngineStatement::ReopenDelivery:
        return "UPDATE last_writes SET delivered = -1 WHERE device_id = ?1";
    case EngineStatement::LoseOpenDeliveries:
        return "UPDATE last_writes SET delivered = 0 WHERE delivered = -1";
    // The device is matched within its plant: ?1 is the plant's code and ?2 the device's. An
    // unknown plant makes the subquery NULL, so no row changes and no error is raised.
    case EngineStatement::NoteSeen:
        return "UPDATE devices SET last_seen = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE code = "
               "?2 AND plant_id = (SELECT id FROM plants WHERE code = ?1)";
    // The query keeps ?1 so that a caller can still bind it, and WHERE 0 makes the first Step
    // return false.
    case EngineStatement::LockStockLine:
        // Writes run one after another (GroupWriter): nothing to hold.
        return "SELECT ?1 WHERE 0";
    }
    throw std::logic_error("unknown engine statement");
}

// One request's transaction on a connection of the store.
class SqliteDatabase final : public WarehouseDatabase {
public:
    explicit SqliteDatabase(SqliteConnection& connection) : m_connection(connection) {}

    std::unique_ptr<DatabaseStatement> Prepare(std::string_view sql) override {
        return std::make_unique<SqliteQuery>(m_connection, sql);
    }
    std::unique_ptr<DatabaseStatement> Prepare(EngineStatement statement) override {
        return std::make_unique<SqliteQuery>(m_connection, EngineSql(statement));
    }
    // Writes run one after another (GroupWriter): nothing to hold.
    std::unique_ptr<DatabaseStatement> PrepareHolding(std::string_view sql,
                                                      std::string_view) override {
        return Prepare(sql);
    }

private:
    SqliteConnection& m_connection;
};

// Runs `work` in one transaction of `kind` on `connection` and commits it.
void RunIn(SqliteConnection& connection, TransactionKind kind, WarehouseWork work) {
    SqliteTransaction transaction(connection, kind);
    SqliteDatabase db(connection);
    work(db);
    transaction.Commit();
}

} // namespace

// m_use reads m_connection, which works because the class declares m_connection first and members
// are initialised in that order.
SqliteStore::Lease::Lease(SqliteStore& store, std::unique_ptr<SqliteConnection> connection)
    : m_store(&store), m_connection(std::move(connection)), m_use(m_connection.get()) {}

// m_store stays null, so the destructor puts nothing into the pool and the connection remains with
// its owner.
SqliteStore::Lease::Lease(SqliteConnection& borrowed) : m_use(&borrowed) {}

SqliteStore::Lease::~Lease() {
    if (m_store != nullptr) {
        m_store->Release(std::move(m_connection));
    }
}

SqliteStore::SqliteStore(std::string path) : m_path(std::move(path)) {
    auto db = std::make_unique<SqliteConnection>(m_path);
    std::int64_t found = 0;
    {
        // The inner block resets this statement before the same connection begins a transaction. A
        // new file reports version 0.
        auto version = db->Prepare("PRAGMA user_version");
        version.Step();
        found = version.Int(0);
    }
    // Checked before anything is written, so a file with a newer schema is left unchanged.
    if (found > kWarehouseSchemaVersion) {
        throw SqliteError(0, m_path + " holds a warehouse of a newer schema version");
    }
    if (found == 0) {
        SqliteTransaction transaction(*db, TransactionKind::Write);
        db->Execute(WarehouseSchema::Tables(kSqliteDialect).c_str());
        db->Execute(WarehouseSchema::LastWrites(kSqliteDialect).c_str());
        // The version is part of the transaction: if a step fails, the file stays at 0 without
        // tables and the next start creates them again. The number here and in the upgrade below
        // must match kWarehouseSchemaVersion.
        db->Execute("PRAGMA user_version = 3");
        transaction.Commit();
        m_created = true;
    } else if (found < kWarehouseSchemaVersion) {
        SqliteTransaction transaction(*db, TransactionKind::Write);
        // Upgrades add up: a file at version 1 gets the column and then the repeat memory, a file
        // at version 2 only the latter.
        if (found < 2) {
            db->Execute(kWarehouseSchemaUpgrade2);
        }
        db->Execute(WarehouseSchema::LastWrites(kSqliteDialect).c_str());
        db->Execute("PRAGMA user_version = 3");
        transaction.Commit();
    }
    {
        // Reached after either branch above and also for a file already at version 3.
        SqliteTransaction transaction(*db, TransactionKind::Write);
        db->Execute(WarehouseSchema::Indexes(kSqliteDialect).c_str());
        transaction.Commit();
    }
    m_pool.push_back(std::move(db));
    // A database in memory belongs to its one connection; a second could
    // not see it.
    if (m_path != ":memory:") {
        m_writer = std::make_unique<GroupWriter>(m_path);
    }
}

SqliteStore::~SqliteStore() = default;

SqliteStore::Lease SqliteStore::Acquire() {
    // Must come before the pool: the writer may have a transaction open, and a second connection
    // would neither see its uncommitted rows nor get the write lock.
    if (m_writer && m_writer->OnWriterThread()) {
        return Lease(m_writer->connection());
    }
    {
        std::lock_guard lock(m_poolMutex);
        if (!m_pool.empty()) {
            auto connection = std::move(m_pool.back());
            m_pool.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    // Opened outside the lock, so other threads can use the pool meanwhile. The connection joins
    // the pool when its lease ends, so the pool grows to the largest number leased at once.
    return Lease(*this, std::make_unique<SqliteConnection>(m_path));
}

std::vector<std::string> SqliteStore::PreparedStatements() {
    // The set merges texts that several connections prepared and leaves the result sorted.
    std::set<std::string> texts;
    {
        std::lock_guard lock(m_poolMutex);
        for (const auto& connection : m_pool) {
            for (std::string& sql : connection->PreparedStatements()) {
                texts.insert(std::move(sql));
            }
        }
    }
    // The pool's lock is already released here, so leases are not held up while the writer gets to
    // this job.
    if (m_writer) {
        for (std::string& sql :
             m_writer->Run([](SqliteConnection* db) { return db->PreparedStatements(); })) {
            texts.insert(std::move(sql));
        }
    }
    return {texts.begin(), texts.end()};
}

bool SqliteStore::QueueWrite(std::function<void()> request,
                             std::function<void(std::exception_ptr)> done) {
    // False means that neither callback was kept or called; the caller has to run the request
    // itself.
    if (!m_writer) {
        return false;
    }
    // The request ignores the connection it is given: its calls to the store find the writer's
    // connection through OnWriterThread.
    m_writer->Queue([request = std::move(request)](SqliteConnection*) { request(); },
                    std::move(done));
    return true;
}

void SqliteStore::Release(std::unique_ptr<SqliteConnection> connection) {
    if (!connection) {
        return;
    }
    std::lock_guard lock(m_poolMutex);
    m_pool.push_back(std::move(connection));
}

void SqliteStore::Run(Access access, WarehouseWork work) {
    if (access == Access::Read) {
        // The lease outlives RunIn, so the transaction has ended before the connection goes back
        // to the pool.
        auto db = Acquire();
        RunIn(*db, TransactionKind::Read, work);
        return;
    }
    Write([&](SqliteConnection* db) { RunIn(*db, TransactionKind::Write, work); });
}

void SqliteStore::RunDetached(Access access, std::function<void(WarehouseDatabase&)> work) {
    // Nobody waits for it: the writer runs it before any request queued
    // after it, so the device's next request already finds it.
    if (m_writer && access != Access::Read) {
        // The work is moved into the job because this call returns before it runs; whatever the
        // work refers to must live until then.
        return m_writer->Post([work = std::move(work)](SqliteConnection* db) {
            RunIn(*db, TransactionKind::Write, work);
        });
    }
    // Reads, and writes to a database in memory, are run here and now, so their exceptions reach
    // the caller.
    Run(access, work);
}

} // namespace harvo::server

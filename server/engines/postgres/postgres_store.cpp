#include "server/engines/postgres/postgres_store.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "server/engines/postgres/postgres_schema.h"
#include "server/warehouse/commit_unknown.h"
#include "server/warehouse/database_statement.h"
#include "server/warehouse/warehouse_database.h"

namespace pqxx {
// A parameter that is either text or SQL NULL.
template <>
struct string_traits<std::optional<std::string>> {
    static constexpr const char* name() noexcept { return "std::optional<std::string>"; }
    static constexpr bool has_null() noexcept { return true; }
    static bool is_null(const std::optional<std::string>& value) { return !value; }
    static std::optional<std::string> null() { return std::nullopt; }
    static void from_string(const char text[], std::optional<std::string>& value) { value = text; }
    static std::string to_string(const std::optional<std::string>& value) { return *value; }
};
} // namespace pqxx

namespace harvo::server {

namespace {

using Id = long;

// One request's transaction with the engine's own statements of its
// connection.
class Db {
public:
    Db(PostgresPool::Lease& lease, pqxx::transaction_base& work) : m_lease(lease), m_work(work) {}

    template <typename... Args>
    pqxx::result Exec(const std::string& sql, Args&&... args) {
        return m_work.exec_prepared(m_lease.Prepared(sql), std::forward<Args>(args)...);
    }
    template <typename... Args>
    Id Scalar(const std::string& sql, Args&&... args) {
        return Exec(sql, std::forward<Args>(args)...)[0][0].template as<Id>();
    }

    PostgresPool::Lease& lease() { return m_lease; }
    pqxx::transaction_base& work() { return m_work; }

private:
    PostgresPool::Lease& m_lease;
    pqxx::transaction_base& m_work;
};

enum class Mode { Read, Write };

// The advisory lock a running server holds on its number.
constexpr int kInstanceLockClass = 4857202;

// True in SQL when the server of last_writes row `lw` no longer runs.
#define HARVO_SERVER_GONE                                                                          \
    "NOT EXISTS (SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.database = (SELECT " \
    "oid FROM pg_database WHERE datname = current_database()) AND l.classid = 4857202 AND "        \
    "l.objid = lw.instance::oid AND l.objsubid = 2 AND l.granted)"

// A statement of the lease's connection as the warehouse's operations use
// it: the values bound are sent as text, and the statement runs at its first
// Step.
class PostgresQuery final : public DatabaseStatement {
public:
    PostgresQuery(PostgresPool::Lease& lease, pqxx::transaction_base& work, std::string sql)
        : m_lease(lease), m_work(work), m_sql(std::move(sql)) {}

    bool Step() override {
        if (!m_result) {
            m_result = Execute(m_sql);
            m_row = 0;
        } else {
            ++m_row;
        }
        return m_row < m_result->size();
    }
    void Run() override { Execute(m_sql); }
    // The key comes back with the row, in the same round trip.
    std::int64_t Insert() override { return Execute(m_sql + " RETURNING id")[0][0].as<Id>(); }
    std::int64_t Int(int column) const override { return Field(column).as<Id>(); }
    std::string Text(int column) const override {
        const pqxx::field field = Field(column);
        return field.is_null() ? "" : field.c_str();
    }
    bool IsNull(int column) const override { return Field(column).is_null(); }

private:
    void BindInt(int index, std::int64_t value) override { Value(index) = std::to_string(value); }
    void BindText(int index, std::string_view value) override { Value(index) = std::string(value); }
    void BindNull(int index) override { Value(index).reset(); }

    std::optional<std::string>& Value(int index) {
        const auto position = static_cast<std::size_t>(index);
        if (m_values.size() < position) {
            m_values.resize(position);
        }
        return m_values[position - 1];
    }
    pqxx::result Execute(const std::string& sql) {
        return m_work.exec_prepared(m_lease.Prepared(sql),
                                    pqxx::prepare::make_dynamic_params(m_values));
    }
    pqxx::field Field(int column) const {
        return (*m_result)[static_cast<pqxx::result::size_type>(m_row)][column];
    }

    PostgresPool::Lease& m_lease;
    pqxx::transaction_base& m_work;
    std::string m_sql;
    std::vector<std::optional<std::string>> m_values;
    std::optional<pqxx::result> m_result;
    std::size_t m_row = 0;
};

// The statements PostgreSQL writes in its own way: the clock is a sequence,
// and the delivery of an answer belongs to the server that sent it ($7 or $2,
// this server's number, bound by PostgresDatabase).
std::string_view EngineSql(EngineStatement statement) {
    switch (statement) {
    case EngineStatement::NextTick:
        return "SELECT nextval('clock_seq')";
    case EngineStatement::SaveLastWrite:
        return "INSERT INTO last_writes (device_id, function, request, answer, at_ms, serial, "
               "delivered, instance) VALUES ($1, $2, $3, $4, $5, $6, -1, $7) ON CONFLICT "
               "(device_id) DO UPDATE SET function = excluded.function, request = "
               "excluded.request, answer = excluded.answer, at_ms = excluded.at_ms, serial = "
               "excluded.serial, delivered = -1, instance = excluded.instance";
    case EngineStatement::RepeatableWrite:
        // Not delivered, or open at a server that is gone.
        return "SELECT answer, serial FROM last_writes lw WHERE device_id = $1 AND function = $2 "
               "AND request = $3 AND at_ms >= $4 AND (delivered = 0 OR (delivered = -1 "
               "AND " HARVO_SERVER_GONE "))";
    case EngineStatement::ReopenDelivery:
        // From this server.
        return "UPDATE last_writes SET delivered = -1, instance = $2 WHERE device_id = $1";
    case EngineStatement::LoseOpenDeliveries:
        return "UPDATE last_writes lw SET delivered = 0 WHERE delivered = -1 AND (instance IS "
               "NULL OR " HARVO_SERVER_GONE ")";
    case EngineStatement::NoteSeen:
        return "UPDATE devices SET last_seen = to_char(now() AT TIME ZONE 'UTC', "
               "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') WHERE code = $2 AND plant_id = (SELECT id FROM "
               "plants WHERE code = $1)";
    // NO KEY UPDATE, the lock an UPDATE of these rows takes itself: it does
    // not hold back the rows that refer to the locked one (ledger entries).
    // So in PrepareHolding.
    case EngineStatement::LockStockLine:
        return "SELECT 1 FROM stock_lines WHERE id = $1 FOR NO KEY UPDATE";
    }
    throw std::logic_error("unknown engine statement");
}

// One request's transaction on a leased connection.
class PostgresDatabase final : public WarehouseDatabase {
public:
    PostgresDatabase(Db& db, const std::atomic<std::int64_t>& instance)
        : m_db(db), m_instance(instance) {}

    std::unique_ptr<DatabaseStatement> Prepare(std::string_view sql) override {
        return std::make_unique<PostgresQuery>(m_db.lease(), m_db.work(), std::string(sql));
    }
    std::unique_ptr<DatabaseStatement> PrepareHolding(std::string_view sql,
                                                      std::string_view table) override {
        std::string held(sql);
        held += " FOR NO KEY UPDATE OF ";
        held += table;
        return std::make_unique<PostgresQuery>(m_db.lease(), m_db.work(), std::move(held));
    }
    std::unique_ptr<DatabaseStatement> Prepare(EngineStatement statement) override {
        auto query = std::make_unique<PostgresQuery>(m_db.lease(), m_db.work(),
                                                     std::string(EngineSql(statement)));
        if (statement == EngineStatement::SaveLastWrite) {
            query->Bind(7, m_instance.load());
        } else if (statement == EngineStatement::ReopenDelivery) {
            query->Bind(2, m_instance.load());
        }
        return query;
    }

private:
    Db& m_db;
    const std::atomic<std::int64_t>& m_instance;
};

// The advisory lock every write holds shared for its transaction; a write
// that lost too many conflicts takes it alone, before its snapshot, and then
// runs with no other write beside it, so it cannot lose again.
constexpr int kWriteLockClass = 4857203;

// Waits a random while before attempt `attempt`, longer after each loss, so
// writes that conflicted do not meet again at once.
void BackOff(int attempt) {
    thread_local std::minstd_rand random{std::random_device{}()};
    const int ceilingUs = 500 << std::min(attempt - 2, 6);
    std::uniform_int_distribution<int> wait(ceilingUs / 4, ceilingUs);
    std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
}

// Holds kWriteLockClass alone on the lease's connection, outside any
// transaction, until it goes.
class AloneWriter final {
public:
    explicit AloneWriter(PostgresPool::Lease& lease) : m_lease(lease) {
        pqxx::nontransaction lock(m_lease.connection());
        lock.exec_params("SELECT pg_advisory_lock($1, 0)", kWriteLockClass);
    }
    AloneWriter(const AloneWriter&) = delete;
    AloneWriter& operator=(const AloneWriter&) = delete;
    ~AloneWriter() {
        try {
            pqxx::nontransaction unlock(m_lease.connection());
            unlock.exec_params("SELECT pg_advisory_unlock($1, 0)", kWriteLockClass);
        } catch (const std::exception&) {
            // The lock goes with the session the broken connection ends.
            m_lease.Discard();
        }
    }

private:
    PostgresPool::Lease& m_lease;
};

template <typename T>
using NonVoid = std::conditional_t<std::is_void_v<T>, bool, T>;

enum class CommitOutcome { Committed, NotCommitted, Unknown };

// Takes the transaction id of a write, so the outcome of its commit can be
// looked up if the connection breaks during it.
void BeforeCommit(PostgresPool& pool, PostgresPool::Lease& lease, Db& db, Mode mode,
                  std::optional<long>& written) {
    if (mode != Mode::Write) {
        return;
    }
    written = db.Scalar("SELECT txid_current()");
    if (const auto& hook = pool.beforeCommit()) {
        hook(lease.connection().backendpid());
    }
}

// Whether the transaction `txid`, whose connection broke during its commit,
// was committed, asked on another connection. A backend that is still ending
// shows it in progress for a moment; it is asked again a few times.
CommitOutcome OutcomeOf(PostgresPool& pool, long txid) {
    for (int ask = 1; ask <= 20; ++ask) {
        try {
            auto lease = pool.Acquire();
            pqxx::nontransaction status(lease.connection());
            const pqxx::row row = status.exec_params1("SELECT txid_status($1)", txid);
            if (row[0].is_null()) {
                return CommitOutcome::Unknown;
            }
            const std::string text = row[0].c_str();
            if (text == "committed") {
                return CommitOutcome::Committed;
            }
            if (text == "aborted") {
                return CommitOutcome::NotCommitted;
            }
        } catch (const std::exception&) {
            pool.DiscardIdle();
        }
        BackOff(std::min(ask + 1, 6));
    }
    return CommitOutcome::Unknown;
}

// Runs `work` in one transaction and commits it, again from the start when
// PostgreSQL rolled it back for a conflict or its connection broke before the
// commit. Attempts after a conflict wait a little first; the last ones run
// with no other write at the same time.
template <typename Work>
auto Transact(PostgresPool& pool, Mode mode, Work&& work, std::atomic<bool>* broken = nullptr) {
    using Result = std::invoke_result_t<Work&, Db&>;
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1) {
            BackOff(attempt);
        }
        auto lease = pool.Acquire();
        // The write's transaction id, taken before its commit, and what the
        // work returned, kept for a commit whose outcome must be looked up.
        std::optional<long> written;
        std::optional<NonVoid<Result>> done;
        try {
            const bool alone = mode == Mode::Write && attempt > PostgresStore::kAttemptsAlongside;
            std::optional<AloneWriter> aloneWriter;
            if (alone) {
                aloneWriter.emplace(lease);
            }
            auto run = [&](pqxx::transaction_base& transaction) -> Result {
                Db db(lease, transaction);
                if (mode == Mode::Write && !alone) {
                    db.Exec("SELECT pg_advisory_xact_lock_shared($1, 0)", kWriteLockClass);
                }
                if constexpr (std::is_void_v<Result>) {
                    work(db);
                    BeforeCommit(pool, lease, db, mode, written);
                    transaction.commit();
                } else {
                    done.emplace(work(db));
                    BeforeCommit(pool, lease, db, mode, written);
                    transaction.commit();
                    return std::move(*done);
                }
            };
            if (mode == Mode::Write) {
                // Each statement sees what was committed before it; the rows
                // a write decides on are held first (PrepareHolding,
                // LockStockLine), so writes wait only for writes of the same
                // rows.
                pqxx::transaction<pqxx::read_committed> transaction(lease.connection());
                return run(transaction);
            }
            pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> transaction(
                lease.connection());
            return run(transaction);
        } catch (const pqxx::in_doubt_error&) {
            lease.Discard();
            pool.DiscardIdle();
            if (broken) {
                *broken = true;
            }
            const CommitOutcome outcome =
                written ? OutcomeOf(pool, *written) : CommitOutcome::Unknown;
            if (outcome == CommitOutcome::Unknown) {
                throw CommitUnknown();
            }
            if (outcome == CommitOutcome::Committed) {
                if constexpr (std::is_void_v<Result>) {
                    return;
                } else {
                    return std::move(*done);
                }
            }
            // Known not made: run again like a write whose connection broke
            // before its commit.
            if (attempt >= PostgresStore::kAttempts) {
                throw CommitUnknown();
            }
        } catch (const pqxx::transaction_rollback&) {
            if (attempt >= PostgresStore::kAttempts) {
                throw;
            }
        } catch (const pqxx::broken_connection&) {
            lease.Discard();
            pool.DiscardIdle();
            if (broken) {
                *broken = true;
            }
            if (attempt >= PostgresStore::kAttempts) {
                throw;
            }
        }
    }
}

} // namespace

PostgresStore::PostgresStore(std::string connection, std::size_t connections)
    : m_pool(std::move(connection), connections) {
    Migrate();
    KeepAlive();
}

void PostgresStore::KeepAlive() {
    std::lock_guard lock(m_keeperMutex);
    if (m_keeper && !m_keeperSuspect.exchange(false)) {
        return;
    }
    // A new connection and number: the old lock may still be held by a
    // connection that is not broken after all, and is then kept.
    try {
        auto lease = m_pool.Acquire();
        pqxx::work work(lease.connection());
        const std::int64_t instance = work.exec1("SELECT nextval('instance_seq')")[0].as<long>();
        work.commit();
        auto keeper = std::make_unique<pqxx::connection>(m_pool.connection());
        pqxx::nontransaction hold(*keeper);
        if (hold.exec_params1("SELECT pg_try_advisory_lock($1, $2::integer)", kInstanceLockClass,
                              static_cast<long>(instance))[0]
                .as<bool>()) {
            m_keeper = std::move(keeper);
            m_instance = instance;
        }
    } catch (const pqxx::broken_connection&) {
        if (!m_keeper) {
            throw;
        }
        m_keeperSuspect = true;
    }
}

PostgresStore::~PostgresStore() = default;

bool PostgresStore::IsUrl(std::string_view database) {
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::string PostgresStore::Redacted(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return std::string(url);
    }
    const std::size_t authority = scheme + 3;
    const std::size_t end = url.find_first_of("/?", authority);
    const std::size_t at = url.rfind('@', end == std::string_view::npos ? url.size() : end);
    std::string result(url);
    if (at != std::string_view::npos && at >= authority) {
        const std::size_t colon = url.find(':', authority);
        if (colon != std::string_view::npos && colon < at) {
            result.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // A password given as a parameter (?password=...).
    const std::size_t parameter = result.find("password=");
    if (parameter != std::string::npos) {
        const std::size_t valueEnd = result.find('&', parameter);
        result.replace(parameter + 9,
                       (valueEnd == std::string::npos ? result.size() : valueEnd) - parameter - 9,
                       "***");
    }
    return result;
}

void PostgresStore::Migrate() {
    auto lease = m_pool.Acquire();
    pqxx::work work(lease.connection());
    // One process at a time creates or upgrades the schema.
    work.exec("SELECT pg_advisory_xact_lock(4857201)");
    int version = 0;
    if (!work.exec("SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = "
                   "'harvo_schema_version'")
             .empty()) {
        version = work.exec1("SELECT version FROM harvo_schema_version WHERE id = 1")[0].as<int>();
    }
    const std::vector<std::string> migrations = PostgresMigrations();
    const int latest = static_cast<int>(migrations.size());
    if (version > latest) {
        throw std::runtime_error("the database holds a warehouse of a newer schema version");
    }
    m_created = version == 0;
    for (int step = version; step < latest; ++step) {
        work.exec(migrations[static_cast<std::size_t>(step)]);
    }
    if (version < latest) {
        work.exec("UPDATE harvo_schema_version SET version = " + std::to_string(latest));
    }
    work.commit();
}

void PostgresStore::AlignKeys() {
    auto lease = m_pool.Acquire();
    pqxx::work work(lease.connection());
    // Every identity column of the warehouse's schema; never backwards, as
    // another process may have drawn keys meanwhile.
    work.exec(R"sql(
DO $$
DECLARE
    keyed record;
    largest bigint;
    drawn bigint;
BEGIN
    FOR keyed IN
        SELECT a.attrelid::regclass::text AS name,
               pg_get_serial_sequence(a.attrelid::regclass::text, 'id') AS sequence
        FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
        WHERE c.relnamespace = current_schema()::regnamespace AND a.attname = 'id'
            AND a.attidentity <> ''
    LOOP
        EXECUTE format('SELECT coalesce(max(id), 0) FROM %s', keyed.name) INTO largest;
        EXECUTE format('SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %s',
                       keyed.sequence) INTO drawn;
        PERFORM setval(keyed.sequence, greatest(largest, drawn, 1));
    END LOOP;
END
$$)sql");
    work.commit();
}

void PostgresStore::Run(Access access, WarehouseWork work) {
    const Mode mode = access == Access::Read ? Mode::Read : Mode::Write;
    auto body = [&](Db& db) {
        PostgresDatabase database(db, m_instance);
        work(database);
    };
    if (access != Access::Remember) {
        return Transact(m_pool, mode, body);
    }
    // The record the write may keep carries this server's number, held by
    // the keeper; a broken connection may mean the keeper broke too.
    KeepAlive();
    Transact(m_pool, mode, body, &m_keeperSuspect);
}

} // namespace harvo::server

#include "server/engines/postgres/postgres_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#include "server/engines/postgres/postgres_schema.h"
#include "server/warehouse/commit_unknown.h"
#include "server/warehouse/request_limits.h"
#include "server/warehouse/service_error.h"
#include "server/warehouse/store_values.h"
#include "wire/service_constants.h"

namespace harvo::server {

namespace {

using Id = long;
using OptionalId = std::optional<long>;

// One request's transaction with the statements of its connection.
class Db {
public:
    Db(PostgresPool::Lease& lease, pqxx::transaction_base& work) : m_lease(lease), m_work(work) {}

    template <typename... Args>
    pqxx::result Exec(const std::string& sql, Args&&... args) {
        return m_work.exec_prepared(m_lease.Prepared(sql), Param(std::forward<Args>(args))...);
    }
    // The first row, if any.
    template <typename... Args>
    std::optional<pqxx::row> Row(const std::string& sql, Args&&... args) {
        pqxx::result result = Exec(sql, std::forward<Args>(args)...);
        if (result.empty()) {
            return std::nullopt;
        }
        return result[0];
    }
    template <typename... Args>
    Id Scalar(const std::string& sql, Args&&... args) {
        return Exec(sql, std::forward<Args>(args)...)[0][0].template as<Id>();
    }

private:
    static std::string Param(std::string_view text) { return std::string(text); }
    static const std::string& Param(const std::string& text) { return text; }
    static Id Param(std::int64_t value) { return static_cast<Id>(value); }
    static Id Param(int value) { return value; }
    static OptionalId Param(const std::optional<std::int64_t>& value) {
        return value ? OptionalId(static_cast<Id>(*value)) : std::nullopt;
    }

    PostgresPool::Lease& m_lease;
    pqxx::transaction_base& m_work;
};

std::int64_t Int(const pqxx::field& field) {
    return field.as<Id>();
}
std::optional<std::int64_t> OptionalInt(const pqxx::field& field) {
    if (field.is_null()) {
        return std::nullopt;
    }
    return field.as<Id>();
}
std::string Text(const pqxx::field& field) {
    return field.is_null() ? "" : field.c_str();
}

enum class Access { Read, Write };

struct Device {
    std::int64_t id = 0;
    std::int64_t plantId = 0;
};

Device Authenticate(Db& db, const DeviceCredentials& credentials) {
    if (!RequestLimits::IsCode(credentials.plantCode) ||
        !RequestLimits::IsCode(credentials.deviceCode)) {
        throw ServiceError::InvalidUser();
    }
    const auto row = db.Row("SELECT d.id, d.plant_id FROM devices d JOIN plants p ON p.id = "
                            "d.plant_id WHERE p.code = $1 AND d.code = $2",
                            credentials.plantCode, credentials.deviceCode);
    if (!row) {
        throw ServiceError::InvalidUser();
    }
    Device device{Int((*row)[0]), Int((*row)[1])};
    if (credentials.mobileDeviceId && *credentials.mobileDeviceId != device.id) {
        throw ServiceError::InvalidUser();
    }
    return device;
}

std::int64_t NextSeq(Db& db) {
    return db.Scalar("SELECT nextval('clock_seq')");
}

void WriteLedger(Db& db, const Device& device, std::string_view operation, std::string_view kind,
                 std::optional<std::int64_t> stockLineId, std::int64_t delta,
                 std::optional<std::int64_t> uniqueItemId = std::nullopt,
                 std::optional<std::int64_t> pickLineId = std::nullopt) {
    db.Exec("INSERT INTO ledger (device_id, operation, kind, stock_line_id, delta, "
            "unique_item_id, pick_line_id) VALUES ($1, $2, $3, $4, $5, $6, $7)",
            device.id, operation, kind, stockLineId, delta, uniqueItemId, pickLineId);
}

void RequireLocation(Db& db, const Device& device, std::int64_t locationId) {
    if (!db.Row("SELECT 1 FROM locations WHERE id = $1 AND plant_id = $2", locationId,
                device.plantId)) {
        throw ServiceError::Refusal(refusal::kUnknownLocation);
    }
}

struct StockLine {
    std::int64_t id = 0;
    std::int64_t locationId = 0;
    std::int64_t productId = 0, sizeId = 0, gradeId = 0, customerId = 0;
    std::int64_t quantity = 0;
    std::optional<std::int64_t> lastCounted;
};

#define HARVO_STOCK_LINE_COLUMNS                                                                   \
    "sl.id, sl.location_id, sl.product_id, sl.size_id, sl.grade_id, sl.customer_id, "              \
    "sl.quantity, sl.last_counted"

StockLine ReadStockLine(const pqxx::row& row, int first = 0) {
    return StockLine{Int(row[first]),     Int(row[first + 1]),        Int(row[first + 2]),
                     Int(row[first + 3]), Int(row[first + 4]),        Int(row[first + 5]),
                     Int(row[first + 6]), OptionalInt(row[first + 7])};
}

// A stock line of the device's plant, or nothing.
std::optional<StockLine> FindStockLine(Db& db, const Device& device, std::int64_t stockLineId) {
    const auto row = db.Row("SELECT " HARVO_STOCK_LINE_COLUMNS
                            " FROM stock_lines sl JOIN locations l ON l.id = sl.location_id "
                            "WHERE sl.id = $1 AND l.plant_id = $2",
                            stockLineId, device.plantId);
    if (!row) {
        return std::nullopt;
    }
    return ReadStockLine(*row);
}

StockLine MatchingLineAt(Db& db, const StockLine& like, std::int64_t locationId) {
    if (const auto row = db.Row(
            "SELECT " HARVO_STOCK_LINE_COLUMNS " FROM stock_lines sl WHERE sl.location_id = $1 AND "
            "sl.product_id = $2 AND sl.size_id = $3 AND sl.grade_id = $4 AND "
            "sl.customer_id = $5",
            locationId, like.productId, like.sizeId, like.gradeId, like.customerId)) {
        return ReadStockLine(*row);
    }
    StockLine created = like;
    created.id = db.Scalar("INSERT INTO stock_lines (location_id, product_id, size_id, grade_id, "
                           "customer_id, quantity) VALUES ($1, $2, $3, $4, $5, 0) RETURNING id",
                           locationId, like.productId, like.sizeId, like.gradeId, like.customerId);
    created.locationId = locationId;
    created.quantity = 0;
    created.lastCounted.reset();
    return created;
}

void SetQuantity(Db& db, std::int64_t stockLineId, std::int64_t quantity) {
    db.Exec("UPDATE stock_lines SET quantity = $2 WHERE id = $1", stockLineId, quantity);
}

std::int64_t PresentItems(Db& db, std::int64_t stockLineId) {
    return db.Scalar("SELECT count(*) FROM unique_items WHERE stock_line_id = $1 AND present = 1",
                     stockLineId);
}

std::int64_t MissingItems(Db& db, std::int64_t stockLineId) {
    return db.Scalar("SELECT count(*) FROM unique_items WHERE stock_line_id = $1 AND present = 0",
                     stockLineId);
}

struct UniqueItem {
    std::int64_t id = 0;
    std::int64_t code = 0;
    bool present = false;
    StockLine line;
};

std::optional<UniqueItem> FindItemById(Db& db, const Device& device, std::int64_t itemId) {
    const auto row = db.Row("SELECT ui.id, ui.code, ui.present, " HARVO_STOCK_LINE_COLUMNS
                            " FROM unique_items ui JOIN stock_lines sl ON sl.id = "
                            "ui.stock_line_id JOIN locations l ON l.id = sl.location_id WHERE "
                            "ui.id = $1 AND l.plant_id = $2",
                            itemId, device.plantId);
    if (!row) {
        return std::nullopt;
    }
    UniqueItem item;
    item.id = Int((*row)[0]);
    item.code = Int((*row)[1]);
    item.present = Int((*row)[2]) != 0;
    item.line = ReadStockLine(*row, 3);
    return item;
}

void PlaceItem(Db& db, std::int64_t itemId, std::int64_t stockLineId, bool present) {
    db.Exec("UPDATE unique_items SET stock_line_id = $2, present = $3 WHERE id = $1", itemId,
            stockLineId, std::int64_t{present ? 1 : 0});
}

PickListAnswer PickListCounts(Db& db, std::int64_t pickListId) {
    PickListAnswer answer;
    const auto list =
        *db.Row("SELECT id, number, status FROM pick_lists WHERE id = $1", pickListId);
    answer.PLID = Int(list[0]);
    answer.PLNR = Int(list[1]);
    answer.SC = static_cast<int>(Int(list[2]));
    const auto counts = *db.Row(
        "SELECT count(DISTINCT location_id), count(DISTINCT CASE WHEN done = 0 THEN location_id "
        "END), count(*), count(*) FILTER (WHERE done = 0), coalesce(sum(quantity_to_pick) FILTER "
        "(WHERE done = 0), 0) FROM pick_lines WHERE pick_list_id = $1",
        pickListId);
    answer.QLM = Int(counts[0]);
    answer.QL = Int(counts[1]);
    answer.QPM = Int(counts[2]);
    answer.QP = Int(counts[3]);
    answer.QPL = Int(counts[4]);
    return answer;
}

PickLineRecord ReadPickLine(Db& db, const Device& device, std::int64_t lineId) {
    const auto row = *db.Row(
        "SELECT pl.pick_list_id, pl.sequence, pl.location_id, l.scan_code, p.code, "
        "p.description, z.code, z.description, g.code, g.description, coalesce(c.number, 0), "
        "coalesce(c.name, ''), pl.quantity_to_pick, pl.instructions, pl.count_first, "
        "pl.handed_out_seq FROM pick_lines pl JOIN locations l ON l.id = pl.location_id JOIN "
        "products p ON p.id = pl.product_id JOIN sizes z ON z.id = pl.size_id JOIN grades g ON "
        "g.id = pl.grade_id LEFT JOIN customers c ON c.id = pl.customer_id WHERE pl.id = $1",
        lineId);
    PickLineRecord line;
    line.PLID = Int(row[0]);
    line.PS = Int(row[1]);
    line.SLID = Int(row[2]);
    line.SLUI = Text(row[3]);
    line.PC = Text(row[4]);
    line.PCD = Text(row[5]);
    line.SC = Text(row[6]);
    line.SCD = Text(row[7]);
    line.GC = Text(row[8]);
    line.GD = Text(row[9]);
    line.CNO = Int(row[10]);
    line.CAN = Text(row[11]);
    line.QTP = Int(row[12]);
    line.INS = Text(row[13]);
    const bool countFirst = Int(row[14]) != 0;
    const std::int64_t handedOut = OptionalInt(row[15]).value_or(0);
    if (countFirst) {
        line.FSC = db.Row("SELECT 1 FROM device_location_counts WHERE device_id = $1 AND "
                          "location_id = $2 AND last_count_seq > $3",
                          device.id, line.SLID, handedOut)
                       ? 0
                       : 1;
    }
    for (const auto& modification :
         db.Exec("SELECT sequence, code, description FROM pick_line_modifications WHERE "
                 "pick_line_id = $1 ORDER BY sequence, id",
                 lineId)) {
        line.PLM.push_back(ModificationRecord{lineId, Int(modification[0]), Text(modification[1]),
                                              Text(modification[2])});
    }
    for (const auto& emblem : db.Exec("SELECT code, description FROM pick_line_emblems WHERE "
                                      "pick_line_id = $1 ORDER BY id",
                                      lineId)) {
        line.PLE.push_back(EmblemRecord{lineId, Text(emblem[0]), Text(emblem[1])});
    }
    return line;
}

void TakePicked(Db& db, const Device& device, std::int64_t pickLineId, std::int64_t picked) {
    const auto line = *db.Row("SELECT location_id, product_id, size_id, grade_id, customer_id "
                              "FROM pick_lines WHERE id = $1",
                              pickLineId);
    std::optional<std::int64_t> stockLineId;
    std::int64_t available = 0;
    if (const auto stock =
            db.Row("SELECT id, quantity FROM stock_lines WHERE location_id = $1 AND "
                   "product_id = $2 AND size_id = $3 AND grade_id = $4 AND customer_id = $5",
                   Int(line[0]), Int(line[1]), Int(line[2]), Int(line[3]), Int(line[4]))) {
        stockLineId = Int((*stock)[0]);
        available = Int((*stock)[1]);
    }
    const std::int64_t taken = std::min(available, picked);
    if (taken > 0) {
        SetQuantity(db, *stockLineId, available - taken);
        WriteLedger(db, device, wire::kFunctionPickLineAndQuantity, "pick", stockLineId, -taken,
                    std::nullopt, pickLineId);
    }
    if (picked > taken) {
        WriteLedger(db, device, wire::kFunctionPickLineAndQuantity, "shortfall", stockLineId,
                    taken - picked, std::nullopt, pickLineId);
    }
}

std::int64_t CountSession(Db& db, const Device& device, std::int64_t locationId) {
    if (const auto open = db.Row("SELECT id FROM count_sessions WHERE device_id = $1 AND "
                                 "location_id = $2 AND open = 1",
                                 device.id, locationId)) {
        return Int((*open)[0]);
    }
    return db.Scalar("INSERT INTO count_sessions (device_id, location_id) VALUES ($1, $2) "
                     "RETURNING id",
                     device.id, locationId);
}

void NoteCountAt(Db& db, const Device& device, std::int64_t locationId) {
    db.Exec("INSERT INTO device_location_counts (device_id, location_id, last_count_seq) VALUES "
            "($1, $2, $3) ON CONFLICT (device_id, location_id) DO UPDATE SET last_count_seq = "
            "excluded.last_count_seq",
            device.id, locationId, NextSeq(db));
}

void AdjustQuantity(Db& db, const Device& device, std::string_view operation, std::string_view kind,
                    const StockLine& line, std::int64_t quantity) {
    if (quantity == line.quantity) {
        return;
    }
    SetQuantity(db, line.id, quantity);
    WriteLedger(db, device, operation, kind, line.id, quantity - line.quantity);
}

// The advisory lock a running server holds on its number.
constexpr int kInstanceLockClass = 4857202;

// True in SQL when the server of last_writes row `lw` no longer runs.
#define HARVO_SERVER_GONE                                                                          \
    "NOT EXISTS (SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.database = (SELECT " \
    "oid FROM pg_database WHERE datname = current_database()) AND l.classid = 4857202 AND "        \
    "l.objid = lw.instance::oid AND l.objsubid = 2 AND l.granted)"

std::int64_t SaveLastWrite(Db& db, const Device& device, std::int64_t instance,
                           std::string_view function, std::string_view request,
                           std::string_view answer, std::int64_t atMs) {
    const std::int64_t serial = NextSeq(db);
    db.Exec("INSERT INTO last_writes (device_id, function, request, answer, at_ms, serial, "
            "delivered, instance) VALUES ($1, $2, $3, $4, $5, $6, -1, $7) ON CONFLICT (device_id) "
            "DO UPDATE SET function = excluded.function, request = excluded.request, answer = "
            "excluded.answer, at_ms = excluded.at_ms, serial = excluded.serial, delivered = -1, "
            "instance = excluded.instance",
            device.id, function, request, answer, atMs, serial, instance);
    return serial;
}

void KeepLastWrite(Db& db, const Device& device, std::int64_t instance, LastWrite* last,
                   std::string_view answer) {
    if (last) {
        last->serial =
            SaveLastWrite(db, device, instance, last->function, last->request, answer, last->atMs);
    }
}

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
void BeforeCommit(PostgresPool& pool, PostgresPool::Lease& lease, Db& db, Access access,
                  std::optional<long>& written) {
    if (access != Access::Write) {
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
auto Transact(PostgresPool& pool, Access access, Work&& work, std::atomic<bool>* broken = nullptr) {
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
            const bool alone =
                access == Access::Write && attempt > PostgresStore::kAttemptsAlongside;
            std::optional<AloneWriter> aloneWriter;
            if (alone) {
                aloneWriter.emplace(lease);
            }
            auto run = [&](pqxx::transaction_base& transaction) -> Result {
                Db db(lease, transaction);
                if (access == Access::Write && !alone) {
                    db.Exec("SELECT pg_advisory_xact_lock_shared($1, 0)", kWriteLockClass);
                }
                if constexpr (std::is_void_v<Result>) {
                    work(db);
                    BeforeCommit(pool, lease, db, access, written);
                    transaction.commit();
                } else {
                    done.emplace(work(db));
                    BeforeCommit(pool, lease, db, access, written);
                    transaction.commit();
                    return std::move(*done);
                }
            };
            if (access == Access::Write) {
                pqxx::transaction<pqxx::serializable> transaction(lease.connection());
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
    const int latest = static_cast<int>(kPostgresMigrations.size());
    if (version > latest) {
        throw std::runtime_error("the database holds a warehouse of a newer schema version");
    }
    m_created = version == 0;
    for (int step = version; step < latest; ++step) {
        work.exec(kPostgresMigrations[static_cast<std::size_t>(step)]);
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

void PostgresStore::NoteSeen(const DeviceCredentials& device) {
    Transact(m_pool, Access::Write, [&](Db& db) {
        db.Exec("UPDATE devices SET last_seen = to_char(now() AT TIME ZONE 'UTC', "
                "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') WHERE code = $2 AND plant_id = (SELECT id FROM "
                "plants WHERE code = $1)",
                device.plantCode, device.deviceCode);
    });
}

SettingsAnswer PostgresStore::Settings(const DeviceCredentials& credentials) {
    return Transact(m_pool, Access::Read, [&](Db& db) {
        const Device device = Authenticate(db, credentials);
        SettingsAnswer answer;
        answer.MDID = device.id;
        const auto row = *db.Row("SELECT p.uses_areas, coalesce(d.default_stockroom_id, -1), "
                                 "d.default_area_code, p.id, p.name, p.street, p.city, p.zip, "
                                 "p.state FROM devices d JOIN plants p ON p.id = d.plant_id WHERE "
                                 "d.id = $1",
                                 device.id);
        answer.USLA = static_cast<int>(Int(row[0]));
        answer.SRID = Int(row[1]);
        answer.AREA = Text(row[2]);
        answer.plant = PlantRecord{Int(row[3]),  Text(row[4]), Text(row[5]),
                                   Text(row[6]), Text(row[7]), Text(row[8])};
        for (const auto& stockroom :
             db.Exec("SELECT id, code, description, has_areas FROM stockrooms WHERE plant_id = $1 "
                     "ORDER BY code COLLATE \"C\", id",
                     device.plantId)) {
            answer.stockrooms.push_back(StockroomRecord{Int(stockroom[0]), Text(stockroom[1]),
                                                        Text(stockroom[2]),
                                                        Int(stockroom[3]) != 0 ? 1 : 0});
        }
        for (const auto& area :
             db.Exec("SELECT s.id, s.code, a.code FROM areas a JOIN stockrooms s ON s.id = "
                     "a.stockroom_id WHERE s.plant_id = $1 ORDER BY s.code COLLATE \"C\", s.id, "
                     "a.code COLLATE \"C\"",
                     device.plantId)) {
            answer.areas.push_back(StockRoomAreaRecord{Int(area[0]), Text(area[1]), Text(area[2])});
        }
        return answer;
    });
}

PickListAnswer PostgresStore::TakePickList(const DeviceCredentials& credentials,
                                           const PickListRequest& request) {
    return Transact(m_pool, Access::Write, [&](Db& db) {
        const Device device = Authenticate(db, credentials);
        const auto stockroom = db.Row("SELECT has_areas FROM stockrooms WHERE id = $1 AND "
                                      "plant_id = $2",
                                      request.stockroomId, device.plantId);
        if (!stockroom) {
            throw ServiceError::Refusal(refusal::kNoPickList);
        }
        const bool hasAreas = Int((*stockroom)[0]) != 0;
        std::optional<std::int64_t> areaId;
        if (request.areaCode && !RequestLimits::IsCode(*request.areaCode)) {
            throw ServiceError::Refusal(refusal::kNoPickList);
        }
        if (request.areaCode && hasAreas) {
            const auto area = db.Row("SELECT id FROM areas WHERE stockroom_id = $1 AND code = $2",
                                     request.stockroomId, *request.areaCode);
            if (!area) {
                throw ServiceError::Refusal(refusal::kNoPickList);
            }
            areaId = Int((*area)[0]);
        }
        std::optional<std::int64_t> listId;
        if (const auto inProgress =
                db.Row("SELECT id FROM pick_lists WHERE stockroom_id = $1 AND ($2::bigint IS NULL "
                       "OR area_id = $2) AND status = 20 AND device_id = $3 ORDER BY number, id "
                       "LIMIT 1",
                       request.stockroomId, areaId, device.id)) {
            listId = Int((*inProgress)[0]);
        }
        if (!listId) {
            const auto open =
                db.Row("SELECT id FROM pick_lists WHERE stockroom_id = $1 AND ($2::bigint IS NULL "
                       "OR area_id = $2) AND status = 10 AND (device_id IS NULL OR device_id = "
                       "$3) ORDER BY number, id LIMIT 1",
                       request.stockroomId, areaId, device.id);
            if (!open) {
                throw ServiceError::Refusal(refusal::kNoPickList);
            }
            listId = Int((*open)[0]);
            db.Exec("UPDATE pick_lists SET status = 20, device_id = $2 WHERE id = $1", *listId,
                    device.id);
        }
        return PickListCounts(db, *listId);
    });
}

PickLineAnswer PostgresStore::PickLine(const DeviceCredentials& credentials,
                                       const PickLineRequest& request, LastWrite* last) {
    KeepAlive();
    return Transact(
        m_pool, Access::Write,
        [&](Db& db) {
            const Device device = Authenticate(db, credentials);
            const auto list =
                request.pickListId
                    ? db.Row(
                          "SELECT pl.id, pl.status, pl.device_id FROM pick_lists pl JOIN "
                          "stockrooms s ON s.id = pl.stockroom_id WHERE pl.id = $1 AND s.plant_id "
                          "= $2",
                          *request.pickListId, device.plantId)
                    : db.Row(
                          "SELECT pl.id, pl.status, pl.device_id FROM pick_lists pl WHERE "
                          "pl.device_id = $1 AND pl.status = 20 ORDER BY pl.number, pl.id LIMIT 1",
                          device.id);
            if (!list || OptionalInt((*list)[2]) != device.id || Int((*list)[1]) == 10) {
                throw ServiceError::Refusal(refusal::kPickListNotAssigned);
            }
            const std::int64_t listId = Int((*list)[0]);
            const std::int64_t status = Int((*list)[1]);
            if (request.picked) {
                const PickedLine& picked = *request.picked;
                const auto line = db.Row("SELECT id, location_id, quantity_to_pick, done FROM "
                                         "pick_lines WHERE pick_list_id = $1 AND sequence = $2",
                                         listId, picked.pickingSequence);
                if (!line || Int((*line)[1]) != picked.locationId) {
                    throw ServiceError::Refusal(refusal::kPickLineNotOnList);
                }
                const std::int64_t lineId = Int((*line)[0]);
                const std::int64_t toPick = Int((*line)[2]);
                if (Int((*line)[3]) == 0) {
                    if (!RequestLimits::IsQuantity(picked.quantity) || picked.quantity > toPick) {
                        throw ServiceError::Refusal(refusal::kPickedQuantityOutOfRange);
                    }
                    db.Exec("UPDATE pick_lines SET quantity_picked = $2, done = 1 WHERE id = $1",
                            lineId, picked.quantity);
                    TakePicked(db, device, lineId, picked.quantity);
                }
            }
            PickLineAnswer answer;
            answer.pickListId = listId;
            std::optional<std::int64_t> nextLineId;
            if (const auto next = db.Row("SELECT id, handed_out_seq FROM pick_lines WHERE "
                                         "pick_list_id = $1 AND done = 0 ORDER BY sequence LIMIT 1",
                                         listId)) {
                nextLineId = Int((*next)[0]);
                if ((*next)[1].is_null()) {
                    db.Exec("UPDATE pick_lines SET handed_out_seq = $2 WHERE id = $1", *nextLineId,
                            NextSeq(db));
                }
            }
            if (nextLineId) {
                answer.line = ReadPickLine(db, device, *nextLineId);
                answer.statusCode = 20;
            } else {
                if (status != 30) {
                    db.Exec("UPDATE pick_lists SET status = 30 WHERE id = $1", listId);
                }
                answer.statusCode = 30;
            }
            if (last) {
                KeepLastWrite(db, device, m_instance.load(), last, last->pickAnswer(answer));
            }
            return answer;
        },
        &m_keeperSuspect);
}

UniqueItemAnswer PostgresStore::FindUniqueItem(const DeviceCredentials& credentials,
                                               const UniqueItemRequest& request) {
    return Transact(m_pool, Access::Read, [&](Db& db) {
        const Device device = Authenticate(db, credentials);
        std::int64_t code = 0;
        const std::string& text = request.code;
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), code);
        if (text.empty() || !RequestLimits::IsCode(text) || parsed.ec != std::errc() ||
            parsed.ptr != text.data() + text.size()) {
            throw ServiceError::Refusal(refusal::kUnknownUniqueItem);
        }
        const auto found = db.Row("SELECT ui.id FROM unique_items ui JOIN stock_lines sl ON "
                                  "sl.id = ui.stock_line_id JOIN locations l ON l.id = "
                                  "sl.location_id WHERE ui.code = $1 AND l.plant_id = $2",
                                  code, device.plantId);
        if (!found) {
            throw ServiceError::Refusal(refusal::kUnknownUniqueItem);
        }
        const UniqueItem item = *FindItemById(db, device, Int((*found)[0]));
        const auto line = FindStockLine(db, device, request.stockLineId);
        if (!line || line->productId != item.line.productId || line->sizeId != item.line.sizeId ||
            line->gradeId != item.line.gradeId) {
            throw ServiceError::Refusal(refusal::kItemOfAnotherProduct);
        }
        if (request.checkLocation && item.line.locationId != request.locationId) {
            throw ServiceError::Refusal(refusal::kItemNotAtLocation);
        }
        return UniqueItemAnswer{item.id, item.code};
    });
}

LocationAnswer PostgresStore::FindLocation(const DeviceCredentials& credentials,
                                           const LocationRequest& request) {
    return Transact(m_pool, Access::Read, [&](Db& db) {
        const Device device = Authenticate(db, credentials);
        if (!RequestLimits::IsCode(request.scanCode)) {
            throw ServiceError::Refusal(refusal::kUnknownLocation);
        }
        const auto row = db.Row("SELECT l.id, coalesce(a.code, ''), l.row_code, l.location_code, "
                                "l.sequence, l.last_delivery FROM locations l LEFT JOIN areas a "
                                "ON a.id = l.area_id WHERE l.plant_id = $1 AND l.scan_code = $2 "
                                "AND ($3 = -1 OR l.stockroom_id = $3)",
                                device.plantId, request.scanCode, request.stockroomId);
        if (!row) {
            throw ServiceError::Refusal(refusal::kUnknownLocation);
        }
        LocationAnswer answer;
        answer.SLID = Int((*row)[0]);
        answer.AC = Text((*row)[1]);
        answer.RC = Text((*row)[2]);
        answer.LC = Text((*row)[3]);
        answer.PS = Int((*row)[4]);
        if (!(*row)[5].is_null()) {
            answer.lastDelivery = Text((*row)[5]);
        }
        return answer;
    });
}

std::optional<CountLineRecord> PostgresStore::NextCountLine(const DeviceCredentials& credentials,
                                                            std::int64_t locationId) {
    return Transact(m_pool, Access::Write, [&](Db& db) -> std::optional<CountLineRecord> {
        const Device device = Authenticate(db, credentials);
        RequireLocation(db, device, locationId);
        const std::int64_t session = CountSession(db, device, locationId);
        const auto row = db.Row(
            "SELECT sl.id, l.scan_code, coalesce(a.code, ''), l.row_code, l.location_code, p.code, "
            "p.description, z.code, z.description, g.code, g.description, coalesce(c.number, 0), "
            "coalesce(c.name, ''), sl.quantity, coalesce(sl.last_counted, 0) FROM stock_lines sl "
            "JOIN locations l ON l.id = sl.location_id LEFT JOIN areas a ON a.id = l.area_id JOIN "
            "products p ON p.id = sl.product_id JOIN sizes z ON z.id = sl.size_id JOIN grades g ON "
            "g.id = sl.grade_id LEFT JOIN customers c ON c.id = sl.customer_id WHERE "
            "sl.location_id = $1 AND sl.id NOT IN (SELECT stock_line_id FROM count_session_lines "
            "WHERE session_id = $2) ORDER BY p.code COLLATE \"C\", z.code COLLATE \"C\", g.code "
            "COLLATE \"C\", coalesce(c.number, 0), sl.id LIMIT 1",
            locationId, session);
        if (!row) {
            db.Exec("UPDATE count_sessions SET open = 0 WHERE id = $1", session);
            NoteCountAt(db, device, locationId);
            return std::nullopt;
        }
        CountLineRecord line;
        line.SRG = Int((*row)[0]);
        line.SLUI = Text((*row)[1]);
        line.AC = Text((*row)[2]);
        line.RC = Text((*row)[3]);
        line.LC = Text((*row)[4]);
        line.PC = Text((*row)[5]);
        line.PCD = Text((*row)[6]);
        line.SC = Text((*row)[7]);
        line.SCD = Text((*row)[8]);
        line.GC = Text((*row)[9]);
        line.GD = Text((*row)[10]);
        line.CNO = Int((*row)[11]);
        line.CAN = Text((*row)[12]);
        line.QNU = Int((*row)[13]);
        line.QTC = Int((*row)[14]);
        line.QUN = PresentItems(db, line.SRG);
        line.QUM = MissingItems(db, line.SRG);
        line.QTE = CheckedSum(line.QNU, line.QUN);
        return line;
    });
}

void PostgresStore::StockCount(const DeviceCredentials& credentials,
                               const StockCountRequest& request, LastWrite* last) {
    KeepAlive();
    Transact(
        m_pool, Access::Write,
        [&](Db& db) {
            const Device device = Authenticate(db, credentials);
            RequireLocation(db, device, request.locationId);
            if (!request.counted) {
                KeepLastWrite(db, device, m_instance.load(), last, last ? last->answer : "");
                return;
            }
            const CountedLine& counted = *request.counted;
            const auto line = FindStockLine(db, device, counted.stockLineId);
            if (!line || line->locationId != request.locationId ||
                counted.locationId != request.locationId) {
                throw ServiceError::Refusal(refusal::kStockLineNotAtSource);
            }
            if (!RequestLimits::IsQuantity(counted.quantity)) {
                throw ServiceError::Refusal(refusal::kCountedQuantityOutOfRange);
            }
            const std::int64_t session = CountSession(db, device, request.locationId);
            db.Exec("INSERT INTO count_session_lines (session_id, stock_line_id, quantity_counted) "
                    "VALUES ($1, $2, $3) ON CONFLICT (session_id, stock_line_id) DO UPDATE SET "
                    "quantity_counted = excluded.quantity_counted",
                    session, line->id, counted.quantity);
            const std::int64_t present = PresentItems(db, line->id);
            AdjustQuantity(db, device, wire::kFunctionStockCount, "count", *line,
                           std::max<std::int64_t>(0, counted.quantity - present));
            db.Exec("UPDATE stock_lines SET last_counted = $2 WHERE id = $1", line->id,
                    counted.quantity);
            NoteCountAt(db, device, request.locationId);
            KeepLastWrite(db, device, m_instance.load(), last, last ? last->answer : "");
        },
        &m_keeperSuspect);
}

void PostgresStore::StockCorrection(const DeviceCredentials& credentials,
                                    const CorrectionRequest& request, LastWrite* last) {
    KeepAlive();
    Transact(
        m_pool, Access::Write,
        [&](Db& db) {
            const Device device = Authenticate(db, credentials);
            RequireLocation(db, device, request.locationId);
            const auto line = FindStockLine(db, device, request.stockLineId);
            if (!line || line->locationId != request.locationId) {
                throw ServiceError::Refusal(refusal::kStockLineNotAtSource);
            }
            const std::vector<std::int64_t> scanned = Distinct(request.uniqueItemIds);
            std::vector<UniqueItem> items;
            for (const std::int64_t id : scanned) {
                auto item = FindItemById(db, device, id);
                if (!item) {
                    throw ServiceError::Refusal(refusal::kUnknownUniqueItem);
                }
                if (item->line.productId != line->productId || item->line.sizeId != line->sizeId ||
                    item->line.gradeId != line->gradeId) {
                    throw ServiceError::Refusal(refusal::kItemOfAnotherProduct);
                }
                items.push_back(*item);
            }
            constexpr std::string_view operation = wire::kFunctionStockCorrection;
            std::vector<std::int64_t> gone;
            for (const auto& present :
                 db.Exec("SELECT id FROM unique_items WHERE stock_line_id = $1 AND present = 1",
                         line->id)) {
                const std::int64_t id = Int(present[0]);
                if (std::find(scanned.begin(), scanned.end(), id) == scanned.end()) {
                    gone.push_back(id);
                }
            }
            for (const std::int64_t id : gone) {
                PlaceItem(db, id, line->id, false);
                WriteLedger(db, device, operation, "missing", line->id, -1, id);
            }
            for (const UniqueItem& item : items) {
                const StockLine target = item.line.customerId == line->customerId
                                             ? *line
                                             : MatchingLineAt(db, item.line, request.locationId);
                if (item.line.id == target.id && item.present) {
                    continue;
                }
                if (item.present) {
                    WriteLedger(db, device, operation, "item-out", item.line.id, -1, item.id);
                }
                PlaceItem(db, item.id, target.id, true);
                WriteLedger(db, device, operation, item.present ? "item-in" : "found", target.id, 1,
                            item.id);
            }
            if (line->lastCounted) {
                const std::int64_t present = PresentItems(db, line->id);
                AdjustQuantity(db, device, operation, "correction", *line,
                               std::max<std::int64_t>(0, *line->lastCounted - present));
            }
            KeepLastWrite(db, device, m_instance.load(), last, last ? last->answer : "");
        },
        &m_keeperSuspect);
}

StockedItemsAnswer PostgresStore::StockedItems(const DeviceCredentials& credentials,
                                               std::int64_t locationId) {
    return Transact(m_pool, Access::Read, [&](Db& db) {
        const Device device = Authenticate(db, credentials);
        StockedItemsAnswer answer;
        const auto location = db.Row("SELECT coalesce(a.code, ''), l.row_code, l.location_code, "
                                     "l.scan_code FROM locations l LEFT JOIN areas a ON a.id = "
                                     "l.area_id WHERE l.id = $1 AND l.plant_id = $2",
                                     locationId, device.plantId);
        if (!location) {
            throw ServiceError::Refusal(refusal::kUnknownLocation);
        }
        answer.AreaCode = Text((*location)[0]);
        answer.RowCode = Text((*location)[1]);
        answer.LocationCode = Text((*location)[2]);
        answer.StockroomLocationUnique_ID = Text((*location)[3]);
        for (const auto& row : db.Exec(
                 "SELECT sl.id, p.code, p.description, z.code, z.description, g.code, "
                 "g.description, coalesce(c.number, 0), coalesce(c.name, ''), "
                 "coalesce(c.order_reference, ''), items.present, items.missing, sl.quantity FROM "
                 "stock_lines sl CROSS JOIN LATERAL (SELECT count(*) FILTER (WHERE ui.present = 1) "
                 "AS present, count(*) FILTER (WHERE ui.present = 0) AS missing FROM unique_items "
                 "ui WHERE ui.stock_line_id = sl.id) items JOIN products p ON p.id = "
                 "sl.product_id JOIN sizes z ON z.id = sl.size_id JOIN grades g ON g.id = "
                 "sl.grade_id LEFT JOIN customers c ON c.id = sl.customer_id WHERE "
                 "sl.location_id = $1 AND (sl.quantity > 0 OR items.present > 0) ORDER BY p.code "
                 "COLLATE \"C\", z.code COLLATE \"C\", g.code COLLATE \"C\", coalesce(c.number, "
                 "0), sl.id",
                 locationId)) {
            MoveItemRecord item;
            item.SRG = Int(row[0]);
            item.PC = Text(row[1]);
            item.PCD = Text(row[2]);
            item.SC = Text(row[3]);
            item.SCD = Text(row[4]);
            item.GC = Text(row[5]);
            item.GD = Text(row[6]);
            item.CNO = Int(row[7]);
            item.CAN = Text(row[8]);
            item.CUO = Text(row[9]);
            item.QUN = Int(row[10]);
            item.QUM = Int(row[11]);
            item.QNU = Int(row[12]);
            item.QUC = CheckedSum(item.QNU, item.QUN);
            answer.lines.push_back(std::move(item));
        }
        return answer;
    });
}

void PostgresStore::MoveStock(const DeviceCredentials& credentials, const MoveRequest& request,
                              LastWrite* last) {
    KeepAlive();
    Transact(
        m_pool, Access::Write,
        [&](Db& db) {
            const Device device = Authenticate(db, credentials);
            RequireLocation(db, device, request.sourceLocationId);
            RequireLocation(db, device, request.targetLocationId);
            if (request.sourceLocationId == request.targetLocationId) {
                throw ServiceError::Refusal(refusal::kSameLocation);
            }
            const auto source = FindStockLine(db, device, request.stockLineId);
            if (!source || source->locationId != request.sourceLocationId) {
                throw ServiceError::Refusal(refusal::kStockLineNotAtSource);
            }
            if (request.quantity < 0) {
                throw ServiceError::Refusal(refusal::kMovedQuantityNegative);
            }
            const std::vector<std::int64_t> itemIds = Distinct(request.uniqueItemIds);
            if (request.quantity == 0 && itemIds.empty()) {
                throw ServiceError::Refusal(refusal::kNothingToMove);
            }
            if (request.quantity > source->quantity ||
                request.quantity > RequestLimits::kMaxQuantity) {
                throw ServiceError::Refusal(refusal::kQuantityLargerThanStock);
            }
            for (const std::int64_t id : itemIds) {
                const auto item = FindItemById(db, device, id);
                if (!item) {
                    throw ServiceError::Refusal(refusal::kUnknownUniqueItem);
                }
                if (item->line.id != source->id || !item->present) {
                    throw ServiceError::Refusal(refusal::kItemNotAtLocation);
                }
            }
            constexpr std::string_view operation = wire::kFunctionMoveStock;
            const StockLine target = MatchingLineAt(db, *source, request.targetLocationId);
            if (request.quantity > 0) {
                SetQuantity(db, source->id, source->quantity - request.quantity);
                SetQuantity(db, target.id, CheckedSum(target.quantity, request.quantity));
                WriteLedger(db, device, operation, "move-out", source->id, -request.quantity);
                WriteLedger(db, device, operation, "move-in", target.id, request.quantity);
            }
            for (const std::int64_t id : itemIds) {
                PlaceItem(db, id, target.id, true);
                WriteLedger(db, device, operation, "move-out", source->id, -1, id);
                WriteLedger(db, device, operation, "move-in", target.id, 1, id);
            }
            KeepLastWrite(db, device, m_instance.load(), last, last ? last->answer : "");
        },
        &m_keeperSuspect);
}

std::optional<std::pair<std::string, std::int64_t>>
PostgresStore::RepeatedAnswer(const DeviceCredentials& credentials, std::string_view function,
                              std::string_view request, std::int64_t notBeforeMs) {
    KeepAlive();
    return Transact(
        m_pool, Access::Write,
        [&](Db& db) -> std::optional<std::pair<std::string, std::int64_t>> {
            const Device device = Authenticate(db, credentials);
            // Not delivered, or open at a server that is gone.
            const auto row = db.Row("SELECT answer, serial FROM last_writes lw WHERE device_id = "
                                    "$1 AND function = $2 AND request = $3 AND at_ms >= $4 AND "
                                    "(delivered = 0 OR (delivered = -1 AND " HARVO_SERVER_GONE "))",
                                    device.id, function, request, notBeforeMs);
            if (!row) {
                return std::nullopt;
            }
            std::pair<std::string, std::int64_t> answer{Text((*row)[0]), Int((*row)[1])};
            WriteLedger(db, device, function, "repeat", std::nullopt, 0);
            // The answer goes out again, from this server: its delivery is
            // open once more.
            db.Exec("UPDATE last_writes SET delivered = -1, instance = $2 WHERE device_id = $1",
                    device.id, m_instance.load());
            return answer;
        },
        &m_keeperSuspect);
}

std::optional<std::int64_t> PostgresStore::RememberAnswer(const DeviceCredentials& credentials,
                                                          std::string_view function,
                                                          std::string_view request,
                                                          std::string_view answer,
                                                          std::int64_t atMs) {
    KeepAlive();
    return Transact(
        m_pool, Access::Write,
        [&](Db& db) -> std::optional<std::int64_t> {
            const Device device = Authenticate(db, credentials);
            return SaveLastWrite(db, device, m_instance.load(), function, request, answer, atMs);
        },
        &m_keeperSuspect);
}

void PostgresStore::MarkDelivered(const DeviceCredentials& credentials, std::int64_t serial) {
    Transact(m_pool, Access::Write, [&](Db& db) {
        const Device device = Authenticate(db, credentials);
        db.Exec("UPDATE last_writes SET delivered = 1 WHERE device_id = $1 AND serial = $2 AND "
                "delivered = -1",
                device.id, serial);
    });
}

void PostgresStore::MarkUndelivered(const DeviceCredentials& credentials, std::int64_t serial) {
    Transact(m_pool, Access::Write, [&](Db& db) {
        const Device device = Authenticate(db, credentials);
        db.Exec("UPDATE last_writes SET delivered = 0 WHERE device_id = $1 AND serial = $2",
                device.id, serial);
    });
}

void PostgresStore::MarkOpenDeliveriesLost() {
    Transact(m_pool, Access::Write, [&](Db& db) {
        db.Exec("UPDATE last_writes lw SET delivered = 0 WHERE delivered = -1 AND "
                "(instance IS NULL OR " HARVO_SERVER_GONE ")");
    });
}

} // namespace harvo::server

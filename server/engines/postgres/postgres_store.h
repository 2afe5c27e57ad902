#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "server/engines/postgres/postgres_pool.h"
#include "server/warehouse/sql_warehouse.h"

namespace harvo::server {

// The warehouse in a PostgreSQL database, shared by any number of
// harvo-server processes. Every request is one transaction: READ COMMITTED
// when it writes, holding the rows it decides on with row locks (the device
// first, then a pick list it takes, then stock lines by ascending id; see
// WarehouseDatabase::PrepareHolding), so only writes of the same rows wait for one
// another; a read-only snapshot when it reads; answered only after its
// commit. A transaction the server rolls back for a conflict with another
// (a deadlock, a serialization failure) is run again from the start after a
// random wait, a bounded number of times, the last of them with no other
// write at the same time, so it is applied once or not at all; so is one whose
// connection broke before the commit. A commit whose outcome is unknown is
// never run again: the device's repeat of the request finds its remembered
// answer instead. A record of a last write whose delivery is open belongs to
// the server that sent the answer; while that server runs it holds an
// advisory lock on its number, and once it is gone (killed, or its database
// connection lost) its open records count as not delivered on every server.
class PostgresStore final : public SqlWarehouse {
public:
    static constexpr int kAttempts = 12;
    // Attempts of a write that run alongside other writes; the later ones
    // run alone, which no conflict can roll back.
    static constexpr int kAttemptsAlongside = 8;

    // Opens the database (a postgresql:// URL or libpq connection string),
    // creating or upgrading its schema. Throws pqxx::failure when it cannot
    // be reached and std::runtime_error when it holds a newer schema.
    PostgresStore(std::string connection, std::size_t connections);
    ~PostgresStore() override;

    // True when the schema was created by this object (the database was new).
    bool created() const { return m_created; }
    PostgresPool& pool() { return m_pool; }
    // Brings the sequences behind the identity columns past the largest key
    // in use, after rows were filled in with keys of their own.
    void AlignKeys();

    // True for a postgresql:// or postgres:// URL.
    static bool IsUrl(std::string_view database);
    // The URL with its password replaced by "***", for messages and logs.
    static std::string Redacted(std::string_view url);

    // This process's number among the servers of the database; its records
    // of last writes carry it.
    std::int64_t instance() const { return m_instance.load(); }

protected:
    void Run(Access access, WarehouseWork work) override;

private:
    void Migrate();
    // Holds the advisory lock that tells the other servers this one runs,
    // taking it again on a new connection when the old one broke.
    void KeepAlive();

    PostgresPool m_pool;
    bool m_created = false;
    std::atomic<std::int64_t> m_instance{0};
    std::mutex m_keeperMutex;
    std::unique_ptr<pqxx::connection> m_keeper;
    std::atomic<bool> m_keeperSuspect{false};
};

} // namespace harvo::server

#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "server/engines/sqlite/group_writer.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "server/warehouse/no_wait_scope.h"
#include "server/warehouse/sql_warehouse.h"
#include "server/warehouse/store_would_wait.h"

namespace harvo::server {

// The warehouse in one SQLite file (WAL, synchronous=FULL). Reads take
// connections from a pool, one per concurrent request; every request that
// writes is queued to the one GroupWriter, which commits them in groups. Inside
// a NoWaitScope reads never wait for a lock and writes are refused with
// StoreWouldWait; a whole request queued through QueueWrite runs on the
// writer, where every call of it, reads included, uses the writer's
// connection and so sees what the group wrote before it.
class SqliteStore final : public SqlWarehouse {
public:
    // Opens the file, creating it and its schema when new. Throws SqliteError
    // when the file cannot be opened or holds a newer schema.
    explicit SqliteStore(std::string path);
    ~SqliteStore() override;

    // True when the schema was created by this object (the file was new).
    bool created() const { return m_created; }
    const std::string& path() const { return m_path; }

    // A connection for the caller's own queries (demo filling, tests); returned
    // to the pool when the handle goes. On the writer's thread it is the
    // writer's connection, lent for the job.
    class Lease final {
    public:
        Lease(SqliteStore& store, std::unique_ptr<SqliteConnection> connection);
        explicit Lease(SqliteConnection& borrowed);
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        SqliteConnection& operator*() { return *m_use; }
        SqliteConnection* operator->() { return m_use; }

    private:
        SqliteStore* m_store = nullptr;
        std::unique_ptr<SqliteConnection> m_connection;
        SqliteConnection* m_use = nullptr;
    };
    Lease Acquire();
    // The text of every statement the store's connections have prepared.
    std::vector<std::string> PreparedStatements();

    bool AnswersWithoutWaiting() const override { return true; }
    bool QueueWrite(std::function<void()> request,
                    std::function<void(std::exception_ptr)> done) override;

protected:
    void Run(Access access, WarehouseWork work) override;
    void RunDetached(Access access, std::function<void(WarehouseDatabase&)> work) override;

private:
    void Release(std::unique_ptr<SqliteConnection> connection);

    // Runs a request that writes: through the writer, or on a connection of
    // the pool for a database in memory.
    template <typename Work>
    auto Write(Work&& work) -> std::invoke_result_t<Work&, SqliteConnection*> {
        if (m_writer) {
            if (m_writer->OnWriterThread()) {
                // Part of a request queued whole: inside its group already.
                return work(&m_writer->connection());
            }
            if (NoWaitScope::Active()) {
                throw StoreWouldWait(StoreWouldWait::Reason::Write);
            }
            return m_writer->Run(work);
        }
        auto db = Acquire();
        return work(&*db);
    }

    std::string m_path;
    bool m_created = false;
    // Every request that changes the warehouse goes through it; none for a
    // database in memory.
    std::unique_ptr<GroupWriter> m_writer;
    std::mutex m_poolMutex;
    std::vector<std::unique_ptr<SqliteConnection>> m_pool;
};

} // namespace harvo::server

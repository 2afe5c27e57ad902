#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "server/postgres_pool.h"
#include "server/warehouse_store.h"

namespace harvo::server {

// The warehouse in a PostgreSQL database, shared by any number of
// harvo-server processes. Every request is one transaction: SERIALIZABLE when
// it writes, a read-only snapshot when it reads, answered only after its
// commit. A transaction the server rolls back for a conflict with another
// (serialization failure, deadlock) is run again from the start, a bounded
// number of times, so it is applied once or not at all; so is one whose
// connection broke before the commit. A commit whose outcome is unknown is
// never run again: the device's repeat of the request finds its remembered
// answer instead.
class PostgresStore final : public WarehouseStore {
public:
    static constexpr int kAttempts = 8;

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

    SettingsAnswer Settings(const DeviceCredentials& device) override;
    PickListAnswer TakePickList(const DeviceCredentials& device,
                                const PickListRequest& request) override;
    PickLineAnswer PickLine(const DeviceCredentials& device,
                            const PickLineRequest& request) override;
    UniqueItemAnswer FindUniqueItem(const DeviceCredentials& device,
                                    const UniqueItemRequest& request) override;
    LocationAnswer FindLocation(const DeviceCredentials& device,
                                const LocationRequest& request) override;
    std::optional<CountLineRecord> NextCountLine(const DeviceCredentials& device,
                                                 std::int64_t locationId) override;
    void StockCount(const DeviceCredentials& device, const StockCountRequest& request) override;
    void StockCorrection(const DeviceCredentials& device,
                         const CorrectionRequest& request) override;
    StockedItemsAnswer StockedItems(const DeviceCredentials& device,
                                    std::int64_t locationId) override;
    void MoveStock(const DeviceCredentials& device, const MoveRequest& request) override;
    std::optional<std::pair<std::string, std::int64_t>>
    RepeatedAnswer(const DeviceCredentials& device, std::string_view function,
                   std::string_view request, std::int64_t notBeforeMs) override;
    std::optional<std::int64_t> RememberAnswer(const DeviceCredentials& device,
                                               std::string_view function, std::string_view request,
                                               std::string_view answer, std::int64_t atMs) override;
    void MarkUndelivered(const DeviceCredentials& device, std::int64_t serial) override;
    // Sets the device's last_seen to now, to the minute.
    void NoteSeen(const DeviceCredentials& device);

    // True for a postgresql:// or postgres:// URL.
    static bool IsUrl(std::string_view database);
    // The URL with its password replaced by "***", for messages and logs.
    static std::string Redacted(std::string_view url);

private:
    void Migrate();

    PostgresPool m_pool;
    bool m_created = false;
};

} // namespace harvo::server

#pragma once

#include <functional>

#include "server/warehouse/warehouse_store.h"
#include "server/warehouse/warehouse_work.h"

namespace harvo::server {

class WarehouseDatabase;

// The warehouse's operations, written once over the SQL both engines run.
// Each one runs whole in one transaction of the kind the engine provides
// (Run); an engine only opens, commits and, where it must, repeats those.
// Every change of stock is written to the ledger in the same transaction as
// the change itself.
class SqlWarehouse : public WarehouseStore {
public:
    SettingsAnswer Settings(const DeviceCredentials& device) override;
    PickListAnswer TakePickList(const DeviceCredentials& device,
                                const PickListRequest& request) override;
    PickLineAnswer PickLine(const DeviceCredentials& device, const PickLineRequest& request,
                            LastWrite* last) override;
    UniqueItemAnswer FindUniqueItem(const DeviceCredentials& device,
                                    const UniqueItemRequest& request) override;
    LocationAnswer FindLocation(const DeviceCredentials& device,
                                const LocationRequest& request) override;
    std::optional<CountLineRecord> NextCountLine(const DeviceCredentials& device,
                                                 std::int64_t locationId) override;
    void StockCount(const DeviceCredentials& device, const StockCountRequest& request,
                    LastWrite* last) override;
    void StockCorrection(const DeviceCredentials& device, const CorrectionRequest& request,
                         LastWrite* last) override;
    StockedItemsAnswer StockedItems(const DeviceCredentials& device,
                                    std::int64_t locationId) override;
    void MoveStock(const DeviceCredentials& device, const MoveRequest& request,
                   LastWrite* last) override;
    std::optional<std::pair<std::string, std::int64_t>>
    RepeatedAnswer(const DeviceCredentials& device, std::string_view function,
                   std::string_view request, std::int64_t notBeforeMs) override;
    std::optional<std::int64_t> RememberAnswer(const DeviceCredentials& device,
                                               std::string_view function, std::string_view request,
                                               std::string_view answer, std::int64_t atMs) override;
    void MarkDelivered(const DeviceCredentials& device, std::int64_t serial) override;
    void MarkUndelivered(const DeviceCredentials& device, std::int64_t serial) override;

    // Answers whose delivery was still open when the server that sent them
    // stopped count as not delivered: it went before it could learn
    // otherwise. Called once before serving.
    void MarkOpenDeliveriesLost();
    // Sets the device's last_seen to now, to the second (UTC).
    void NoteSeen(const DeviceCredentials& device);

protected:
    enum class Access {
        // Reads only, from one snapshot.
        Read,
        // Changes the warehouse.
        Write,
        // Changes the warehouse and may keep the device's last write, whose
        // delivery belongs to this server.
        Remember,
    };

    // Runs `work` in one transaction of kind `access` and commits it; throws
    // what the work threw, with nothing of it kept.
    virtual void Run(Access access, WarehouseWork work) = 0;
    // Runs `work` like Run, but need not wait for it: a request of the same
    // device that follows must find it done.
    virtual void RunDetached(Access access, std::function<void(WarehouseDatabase&)> work) {
        Run(access, work);
    }

private:
    template <typename Result, typename Body>
    Result In(Access access, Body&& body);
};

} // namespace harvo::server

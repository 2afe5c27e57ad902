#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/warehouse/warehouse_store.h"

namespace harvo::server {

class SqlWarehouse;

// The store as the service sees it, noting when each device last called:
// every request of a registered device (a refusal too, but not one with
// unknown credentials) sets its devices.last_seen, at most once a minute per
// device so that reads stay reads. A failure to note it never fails the
// request. On a thread that must not wait the note is queued to the store's
// writer instead of waiting for it.
class DeviceSightings final : public WarehouseStore {
public:
    static constexpr std::chrono::seconds kResolution{60};

    explicit DeviceSightings(SqlWarehouse& store);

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
    bool AnswersWithoutWaiting() const override;
    bool QueueWrite(std::function<void()> request,
                    std::function<void(std::exception_ptr)> done) override;

private:
    // When each device was noted last; shared with notes still queued.
    struct Noted {
        std::mutex mutex;
        std::unordered_map<std::string, std::chrono::steady_clock::time_point> at;
    };

    template <typename Call>
    auto Seen(const DeviceCredentials& device, Call&& call);
    void Note(const DeviceCredentials& device);

    WarehouseStore& m_store;
    // Writes the device's last_seen in a transaction of its own.
    std::function<void(const DeviceCredentials&)> m_write;
    std::shared_ptr<Noted> m_noted = std::make_shared<Noted>();
};

} // namespace harvo::server

/*
 * Wraps a warehouse store and notes when a device calls. Each warehouse operation runs through
 * Seen, which forwards it to the store and then calls Note; Note checks the shared table of recent
 * times and, when a new note is due, writes it directly or through the store's write queue. The
 * calls about remembered answers, delivery marks and queueing go straight to the store without a
 * note. The store is held by reference and must outlive this object.
 */
#include "server/service/device_sightings.h"

#include <exception>

#include "server/warehouse/no_wait_scope.h"
#include "server/warehouse/service_error.h"
#include "server/warehouse/sql_warehouse.h"
#include "wire/service_constants.h"

namespace harvo::server {

// Runs the call first and notes the device afterwards, since only the outcome tells whether its
// credentials were accepted. The void branch is needed because a void result cannot be kept in a
// variable while Note runs. The return type is deduced from the body, so this definition must stay
// above the methods that use it.
template <typename Call>
auto DeviceSightings::Seen(const DeviceCredentials& device, Call&& call) {
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            Note(device);
        } else {
            auto answer = call();
            Note(device);
            return answer;
        }
    } catch (const ServiceError& error) {
        // Any other refusal came from a registered device and counts as a sighting. Exceptions
        // that are not a ServiceError pass through without a note.
        if (error.code() != wire::kInvalidUserCode) {
            Note(device);
        }
        throw;
    }
}

// The write is bound here, where the store's full type is known: m_store keeps only the general
// interface. Being a function object, it can be copied into a queued note, which then needs no
// pointer to this object.
DeviceSightings::DeviceSightings(SqlWarehouse& store)
    : m_store(store),
      m_write([&store](const DeviceCredentials& device) { store.NoteSeen(device); }) {}

void DeviceSightings::Note(const DeviceCredentials& device) {
    const auto now = std::chrono::steady_clock::now();
    // The separator keeps pairs apart: plant "A" with device "BC" and plant "AB" with device "C"
    // would otherwise share one key.
    std::string key = device.plantCode + '\x1f' + device.deviceCode;
    {
        std::lock_guard lock(m_noted->mutex);
        const auto found = m_noted->at.find(key);
        // A device noted at 0 s is skipped at 59 s and noted again at 60 s. The steady clock keeps
        // this right when the system time is changed.
        if (found != m_noted->at.end() && now - found->second < kResolution) {
            return;
        }
        // Set before the write, so that a second request arriving meanwhile does not write as
        // well. The lock ends with this block and is not held during the database write.
        m_noted->at[key] = now;
    }
    // Holds the table through its shared pointer, because a queued note may run after this object
    // is gone.
    auto forget = [noted = m_noted, key] {
        // Only the page's "last seen" is late; the next request tries again.
        std::lock_guard lock(noted->mutex);
        noted->at.erase(key);
    };
    auto note = [write = m_write, device, forget] {
        try {
            write(device);
        } catch (const std::exception&) {
            forget();
        }
    };
    // A note can fail in two places: in the write itself, caught inside note, or later in the
    // queue, reported as failure. Both forget the time, and erasing a key twice does no harm. When
    // the queue does not take the note, it is written below on this thread.
    if (NoWaitScope::Active() && m_store.QueueWrite(note, [forget](std::exception_ptr failure) {
            if (failure) {
                forget();
            }
        })) {
        return;
    }
    note();
}

SettingsAnswer DeviceSightings::Settings(const DeviceCredentials& device) {
    return Seen(device, [&] { return m_store.Settings(device); });
}
PickListAnswer DeviceSightings::TakePickList(const DeviceCredentials& device,
                                             const PickListRequest& request) {
    return Seen(device, [&] { return m_store.TakePickList(device, request); });
}
PickLineAnswer DeviceSightings::PickLine(const DeviceCredentials& device,
                                         const PickLineRequest& request, LastWrite* last) {
    return Seen(device, [&] { return m_store.PickLine(device, request, last); });
}
UniqueItemAnswer DeviceSightings::FindUniqueItem(const DeviceCredentials& device,
                                                 const UniqueItemRequest& request) {
    return Seen(device, [&] { return m_store.FindUniqueItem(device, request); });
}
LocationAnswer DeviceSightings::FindLocation(const DeviceCredentials& device,
                                             const LocationRequest& request) {
    return Seen(device, [&] { return m_store.FindLocation(device, request); });
}
std::optional<CountLineRecord> DeviceSightings::NextCountLine(const DeviceCredentials& device,
                                                              std::int64_t locationId) {
    return Seen(device, [&] { return m_store.NextCountLine(device, locationId); });
}
void DeviceSightings::StockCount(const DeviceCredentials& device, const StockCountRequest& request,
                                 LastWrite* last) {
    Seen(device, [&] { m_store.StockCount(device, request, last); });
}
void DeviceSightings::StockCorrection(const DeviceCredentials& device,
                                      const CorrectionRequest& request, LastWrite* last) {
    Seen(device, [&] { m_store.StockCorrection(device, request, last); });
}
StockedItemsAnswer DeviceSightings::StockedItems(const DeviceCredentials& device,
                                                 std::int64_t locationId) {
    return Seen(device, [&] { return m_store.StockedItems(device, locationId); });
}
void DeviceSightings::MoveStock(const DeviceCredentials& device, const MoveRequest& request,
                                LastWrite* last) {
    Seen(device, [&] { m_store.MoveStock(device, request, last); });
}

std::optional<std::pair<std::string, std::int64_t>>
DeviceSightings::RepeatedAnswer(const DeviceCredentials& device, std::string_view function,
                                std::string_view request, std::int64_t notBeforeMs) {
    // Not noted here: the operation itself goes through Seen.
    return m_store.RepeatedAnswer(device, function, request, notBeforeMs);
}

std::optional<std::int64_t> DeviceSightings::RememberAnswer(const DeviceCredentials& device,
                                                            std::string_view function,
                                                            std::string_view request,
                                                            std::string_view answer,
                                                            std::int64_t atMs) {
    return m_store.RememberAnswer(device, function, request, answer, atMs);
}

void DeviceSightings::MarkDelivered(const DeviceCredentials& device, std::int64_t serial) {
    m_store.MarkDelivered(device, serial);
}

void DeviceSightings::MarkUndelivered(const DeviceCredentials& device, std::int64_t serial) {
    m_store.MarkUndelivered(device, serial);
}

bool DeviceSightings::AnswersWithoutWaiting() const {
    return m_store.AnswersWithoutWaiting();
}

bool DeviceSightings::QueueWrite(std::function<void()> request,
                                 std::function<void(std::exception_ptr)> done) {
    return m_store.QueueWrite(std::move(request), std::move(done));
}

} // namespace harvo::server

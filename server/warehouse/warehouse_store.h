#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/warehouse/warehouse_records.h"

namespace harvo::server {

// A write request kept as the device's last write together with the answer it
// is sent, so that the same request sent again because that answer never
// arrived is answered again instead of being applied twice. A write method
// given one saves it in the write's own transaction: the change and its record
// commit together or not at all, and a refusal or failure saves nothing.
struct LastWrite {
    std::string_view function;
    // The request document, normalised.
    std::string_view request;
    // When it was answered, in milliseconds since the epoch.
    std::int64_t atMs = 0;
    // The answer of a move, a count or a correction.
    std::string answer;
    // The answer of a pick confirmation, built from the store's result inside
    // the transaction.
    std::function<std::string(const PickLineAnswer&)> pickAnswer;
    // Set by the store when it saved the record: its serial, for
    // MarkDelivered and MarkUndelivered.
    std::optional<std::int64_t> serial;
};

// The warehouse behind the service. Each call is one whole request: it checks
// the device first, runs in one transaction and returns only after the commit.
// A refusal throws ServiceError and leaves nothing changed; any other exception
// means the request failed unexpectedly and was rolled back. A device only ever
// sees and changes its own plant: identifiers of another plant are treated as
// unknown. Implementations must be safe to call from several threads at once.
class WarehouseStore {
public:
    virtual ~WarehouseStore() = default;

    virtual SettingsAnswer Settings(const DeviceCredentials& device) = 0;
    // The device's list in progress, else the lowest-numbered open one, taken
    // for the device; two devices never get the same list.
    virtual PickListAnswer TakePickList(const DeviceCredentials& device,
                                        const PickListRequest& request) = 0;
    // Records a picked line (a line already done changes nothing), then hands
    // out the next open line, or finishes the list. The writes take the
    // record to keep of them, or null to keep none.
    virtual PickLineAnswer PickLine(const DeviceCredentials& device, const PickLineRequest& request,
                                    LastWrite* last) = 0;
    virtual UniqueItemAnswer FindUniqueItem(const DeviceCredentials& device,
                                            const UniqueItemRequest& request) = 0;
    virtual LocationAnswer FindLocation(const DeviceCredentials& device,
                                        const LocationRequest& request) = 0;
    // The next line not yet counted in the device's count session at the
    // location; none when all are counted, which also closes the session.
    virtual std::optional<CountLineRecord> NextCountLine(const DeviceCredentials& device,
                                                         std::int64_t locationId) = 0;
    virtual void StockCount(const DeviceCredentials& device, const StockCountRequest& request,
                            LastWrite* last) = 0;
    virtual void StockCorrection(const DeviceCredentials& device, const CorrectionRequest& request,
                                 LastWrite* last) = 0;
    virtual StockedItemsAnswer StockedItems(const DeviceCredentials& device,
                                            std::int64_t locationId) = 0;
    virtual void MoveStock(const DeviceCredentials& device, const MoveRequest& request,
                           LastWrite* last) = 0;

    // Each device's last write request (function and normalised body) is kept
    // with its answer, so that the same request sent again because the answer
    // never arrived is answered again instead of being applied twice. A record
    // is kept with its delivery open: the client's next request on the
    // connection, an orderly close or every byte acknowledged mark it
    // delivered (MarkDelivered); a write error, a reset or bytes left
    // unacknowledged mark it not delivered (MarkUndelivered). An open one is
    // judged as delivered while the server that sent it runs; when that
    // server stops first, it counts as not delivered, since the answer may
    // never have gone out.
    //
    // The remembered answer and its serial when `request` is the device's
    // last write, its answer was not delivered and it was given at or after
    // `notBeforeMs` (milliseconds since the epoch); the ledger notes the
    // repeat, and the delivery of the answer is open again. Nothing
    // otherwise, and nothing is changed then.
    virtual std::optional<std::pair<std::string, std::int64_t>>
    RepeatedAnswer(const DeviceCredentials&, std::string_view, std::string_view, std::int64_t) {
        return std::nullopt;
    }
    // Keeps a refused write request and its answer as the device's last
    // write, its delivery open; returns its serial, or nothing when the
    // device is unknown or nothing is kept. (A write that is applied keeps
    // its record through LastWrite instead.)
    virtual std::optional<std::int64_t> RememberAnswer(const DeviceCredentials&, std::string_view,
                                                       std::string_view, std::string_view,
                                                       std::int64_t) {
        return std::nullopt;
    }
    // The client took the answer of the device's write `serial`. Need not
    // wait for the change to commit, but a request of the device that
    // follows must find it.
    virtual void MarkDelivered(const DeviceCredentials&, std::int64_t) {}
    // The answer of the device's write `serial` did not reach the client.
    virtual void MarkUndelivered(const DeviceCredentials&, std::int64_t) {}

    // How the server keeps its network threads from waiting for the store.
    //
    // True when calls made inside a NoWaitScope throw StoreWouldWait instead
    // of waiting for a lock or a commit. A store that does not keep that rule
    // is only ever called on threads that may wait.
    virtual bool AnswersWithoutWaiting() const { return false; }
    // Runs `request`, a whole service request made of this store's calls, on
    // the store's own writer, and calls `done` (on any thread) once everything
    // it wrote is durable: with nothing, or with the failure that undid it.
    // False when the store has no writer of its own; the caller then runs the
    // request on a thread that may wait.
    virtual bool QueueWrite(std::function<void()> /*request*/,
                            std::function<void(std::exception_ptr)> /*done*/) {
        return false;
    }
};

} // namespace harvo::server

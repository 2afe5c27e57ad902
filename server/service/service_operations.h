#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/warehouse/warehouse_records.h"

namespace harvo::server {

class WarehouseStore;

// What one processRequest call came to: an answer document (which may carry a
// refusal) or a SOAP fault, and what the request log shows of it.
struct ServiceOutcome {
    enum class Kind { Answer, Fault };
    Kind kind = Kind::Answer;
    // The answer document, or the fault string.
    std::string text;
    std::string faultCode;
    std::string device;
    std::string function;
    // "OK", or the refusal's code.
    std::string code = "OK";
    // A write whose answer is remembered: the session marks it undelivered
    // when the answer does not reach the client.
    struct Remembered {
        DeviceCredentials device;
        std::int64_t serial = 0;
    };
    std::optional<Remembered> remembered;
    // The answer is the remembered one of the same request sent before.
    bool repeat = false;
    // Whether the write was committed is unknown: no answer is sent.
    bool unanswered = false;
};

// The ten service functions: reads the service header and the request
// document, checks the function against the header, calls the store and writes
// the answer document in the shapes the client reads. Never throws, except
// StoreWouldWait inside a NoWaitScope, before anything was changed.
class ServiceOperations final {
public:
    static constexpr std::chrono::seconds kDefaultRepeatWindow{300};

    // A write sent again within `repeatWindow` of an answer that was not
    // delivered gets that answer again instead of being applied twice.
    ServiceOperations(WarehouseStore& store, std::string namespaceBase,
                      std::chrono::milliseconds repeatWindow = kDefaultRepeatWindow);

    ServiceOutcome Handle(std::string_view header, std::string_view body) const;
    // The client took the answer of `write`. Never throws.
    void MarkDelivered(const ServiceOutcome::Remembered& write) const;
    // The answer instead of `attempted` when what its request wrote was not
    // committed after all (the group's commit failed): an unexpected failure
    // that changed nothing.
    // `headerText` names the device and function when the request never ran
    // (its group could not even begin: another holder kept the write lock).
    ServiceOutcome Undone(const ServiceOutcome& attempted, std::string_view headerText) const;
    // The answer of `write` did not reach the client. Never throws.
    void MarkUndelivered(const ServiceOutcome::Remembered& write) const;

private:
    WarehouseStore& m_store;
    std::string m_namespaceBase;
    std::chrono::milliseconds m_repeatWindow;
};

} // namespace harvo::server

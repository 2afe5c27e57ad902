#pragma once

#include <exception>

namespace harvo::server {

// Thrown by a store call made inside a NoWaitScope when answering it would
// mean waiting: for a lock another connection holds, or for the commit of a
// request that writes. Nothing was changed; the same call made where waiting
// is allowed (a write through WarehouseStore::QueueWrite) does the work.
class StoreWouldWait final : public std::exception {
public:
    enum class Reason { Lock, Write };

    explicit StoreWouldWait(Reason reason) : m_reason(reason) {}
    Reason reason() const { return m_reason; }
    const char* what() const noexcept override {
        return m_reason == Reason::Lock ? "the store would wait for a lock"
                                        : "the store would wait for a commit";
    }

private:
    Reason m_reason;
};

} // namespace harvo::server

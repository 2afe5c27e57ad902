#pragma once

namespace harvo::server {

// Marks the calling thread, while the object lives, as one that must never
// wait for the database (a network thread): a store that keeps the rule
// (WarehouseStore::AnswersWithoutWaiting) throws StoreWouldWait instead.
class NoWaitScope final {
public:
    NoWaitScope();
    NoWaitScope(const NoWaitScope&) = delete;
    NoWaitScope& operator=(const NoWaitScope&) = delete;
    ~NoWaitScope();

    // True on a thread inside a scope.
    static bool Active();
};

} // namespace harvo::server

#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include <boost/asio/thread_pool.hpp>

#include "server/service/service_operations.h"

namespace harvo::server {

class WarehouseStore;

// Runs service requests so that the calling network thread never waits for
// the database. A request is first tried at once inside a NoWaitScope; one
// that writes is then queued whole to the store's writer and answered after
// its group's commit, and a read that met a lock goes to a small pool of
// threads that may wait. A store that cannot answer without waiting has
// every request run on that pool. Must outlive nothing it started: the
// destructor waits for every request still running.
class OperationRunner final {
public:
    using Done = std::function<void(ServiceOutcome)>;

    OperationRunner(const ServiceOperations& operations, WarehouseStore& store,
                    unsigned blockingThreads);
    OperationRunner(const OperationRunner&) = delete;
    OperationRunner& operator=(const OperationRunner&) = delete;
    ~OperationRunner();

    // Handles one processRequest call and hands its outcome to `done`: at
    // once on the calling thread when the store answered without waiting,
    // else later on a thread of the writer or of the pool.
    void Run(std::string header, std::string body, Done done);
    // Marks the answer of `write` taken by the client, without waiting for it.
    void MarkDelivered(ServiceOutcome::Remembered write);
    // Marks the answer of `write` undelivered, without waiting for it.
    void MarkUndelivered(ServiceOutcome::Remembered write);
    // Waits until every request started has been handed its outcome.
    void Drain();

private:
    void Blocking(std::function<void()> work);
    void Started();
    void Finished();

    const ServiceOperations& m_operations;
    WarehouseStore& m_store;
    boost::asio::thread_pool m_blocking;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

} // namespace harvo::server

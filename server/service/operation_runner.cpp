/*
 * Chooses the thread on which a service request runs and hands its outcome to the caller's
 * callback. Run tries the request on the calling thread, and when the store reports that it would
 * have to wait, runs it again from the start in the store's write queue or on the pool. Work
 * handed to either is counted by Started and Finished, and Drain waits for that count to reach
 * zero.
 */
#include "server/service/operation_runner.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/post.hpp>

#include "server/warehouse/no_wait_scope.h"
#include "server/warehouse/store_would_wait.h"
#include "server/warehouse/warehouse_store.h"

namespace harvo::server {

// At least one thread, since with a pool of none the posted work would never run.
OperationRunner::OperationRunner(const ServiceOperations& operations, WarehouseStore& store,
                                 unsigned blockingThreads)
    : m_operations(operations), m_store(store),
      m_blocking(std::max<std::size_t>(blockingThreads, 1)) {}

// Joining the pool alone is not enough: callbacks in the store's write queue use this object too,
// and only the count covers them.
OperationRunner::~OperationRunner() {
    Drain();
    m_blocking.join();
}

void OperationRunner::Run(std::string header, std::string body, Done done) {
    if (!m_store.AnswersWithoutWaiting()) {
        return Blocking([this, header = std::move(header), body = std::move(body),
                         done = std::move(done)] { done(m_operations.Handle(header, body)); });
    }
    std::optional<ServiceOutcome> outcome;
    StoreWouldWait::Reason reason = StoreWouldWait::Reason::Lock;
    try {
        NoWaitScope scope;
        outcome = m_operations.Handle(header, body);
    } catch (const StoreWouldWait& wait) {
        reason = wait.reason();
    }
    // Called outside the try block and the NoWaitScope, so neither affects what the callback does.
    if (outcome) {
        return done(std::move(*outcome));
    }
    struct Queued {
        std::string header;
        std::string body;
        Done done;
        ServiceOutcome outcome;
    };
    // Shared, because the request and its completion are separate callbacks that both need the
    // outcome.
    auto queued = std::make_shared<Queued>(
        Queued{std::move(header), std::move(body), std::move(done), ServiceOutcome{}});
    if (reason == StoreWouldWait::Reason::Write) {
        // Counted before queueing, as the completion may run on the writer before QueueWrite
        // returns.
        Started();
        const bool taken = m_store.QueueWrite(
            [this, queued] { queued->outcome = m_operations.Handle(queued->header, queued->body); },
            [this, queued](std::exception_ptr failure) {
                // On failure the outcome already computed no longer holds, so it is replaced by
                // what Undone makes of it.
                queued->done(failure ? m_operations.Undone(queued->outcome, queued->header)
                                     : std::move(queued->outcome));
                Finished();
            });
        if (taken) {
            return;
        }
        Finished();
    }
    Blocking([this, queued] { queued->done(m_operations.Handle(queued->header, queued->body)); });
}

void OperationRunner::MarkDelivered(ServiceOutcome::Remembered write) {
    if (m_store.AnswersWithoutWaiting()) {
        // Such a store queues the mark to its writer and returns at once.
        m_operations.MarkDelivered(write);
        return;
    }
    Blocking([this, write = std::move(write)] { m_operations.MarkDelivered(write); });
}

void OperationRunner::MarkUndelivered(ServiceOutcome::Remembered write) {
    auto mark = [this, write = std::move(write)] { m_operations.MarkUndelivered(write); };
    if (m_store.AnswersWithoutWaiting()) {
        // Through the writer's queue, so a request sent again after this
        // finds its answer marked.
        Started();
        // Passes a copy of mark, which is still needed below if the queue refuses it.
        if (m_store.QueueWrite(mark, [this](std::exception_ptr) { Finished(); })) {
            return;
        }
        Finished();
    }
    Blocking(std::move(mark));
}

void OperationRunner::Blocking(std::function<void()> work) {
    Started();
    boost::asio::post(m_blocking, [this, work = std::move(work)] {
        work();
        Finished();
    });
}

void OperationRunner::Started() {
    std::lock_guard lock(m_mutex);
    ++m_running;
}

void OperationRunner::Finished() {
    std::lock_guard lock(m_mutex);
    // Notified under the lock, so Drain cannot return, and the destructor cannot go on, before
    // this call is done with the condition variable.
    if (--m_running == 0) {
        m_idle.notify_all();
    }
}

void OperationRunner::Drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_running == 0; });
}

} // namespace harvo::server

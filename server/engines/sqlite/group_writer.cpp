/*
 * Moves jobs from calling threads through a mutex-guarded queue to one thread, which runs them in
 * order on a single SQLite connection. The lock covers only the queue and the stop flag, so
 * callers can go on queuing while a group runs. A job's outcome is kept with it until the
 * transaction's fate is known, and only then handed to its callback.
 */
#include "server/engines/sqlite/group_writer.h"

#include <sqlite3.h>

#include "server/engines/sqlite/sqlite_error.h"

namespace harvo::server {

namespace {

// Requests in one group at most, so a long queue still answers in steps.
constexpr std::size_t kMaxGroup = 256;

} // namespace

// The thread starts last because its member is declared last: Loop uses the mutex, queue and stop
// flag at once.
GroupWriter::GroupWriter(const std::string& path)
    : m_connection(path), m_thread([this] { Loop(); }) {}

GroupWriter::~GroupWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

// The callback may refer to the local promise because get() blocks until it is fulfilled. Calling
// this from a job would wait forever, as the writer's thread would be waiting for itself.
void GroupWriter::Submit(std::function<void(SqliteConnection*)> work) {
    std::promise<void> committed;
    std::future<void> done = committed.get_future();
    Queue(std::move(work), [&committed](std::exception_ptr failure) {
        if (failure) {
            committed.set_exception(failure);
        } else {
            committed.set_value();
        }
    });
    done.get();
}

void GroupWriter::Queue(std::function<void(SqliteConnection*)> work, Done done) {
    auto job = std::make_unique<Job>();
    job->work = std::move(work);
    job->done = std::move(done);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void GroupWriter::Post(std::function<void(SqliteConnection*)> work) {
    Queue(std::move(work), [](std::exception_ptr) {});
}

void GroupWriter::Loop() {
    for (;;) {
        std::deque<std::unique_ptr<Job>> group;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // An empty queue here means stopping, so jobs still queued at shutdown are run first.
            if (m_queue.empty()) {
                return;
            }
            // With 600 jobs waiting, successive groups take 256, 256 and 88.
            while (!m_queue.empty() && group.size() < kMaxGroup) {
                group.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        CommitGroup(group);
    }
}

void GroupWriter::CommitGroup(std::deque<std::unique_ptr<Job>>& group) {
    // Jobs whose changes wait in the open transaction.
    std::deque<std::unique_ptr<Job>> pending;
    auto failAll = [&](std::exception_ptr failure) {
        for (auto& job : pending) {
            job->done(failure);
        }
        pending.clear();
    };
    auto commit = [&] {
        try {
            m_connection.CommitGroup();
        } catch (...) {
            m_connection.RollbackGroup();
            failAll(std::current_exception());
            return;
        }
        for (auto& job : pending) {
            job->done(job->failure);
        }
        pending.clear();
    };
    // Goes round again only when a transaction was lost midway: if the third of five jobs loses
    // it, the first three fail and the last two run in a new one.
    while (!group.empty()) {
        try {
            m_connection.BeginGroup();
        } catch (...) {
            pending = std::move(group);
            failAll(std::current_exception());
            return;
        }
        while (!group.empty()) {
            auto job = std::move(group.front());
            group.pop_front();
            try {
                job->work(&m_connection);
            } catch (...) {
                job->failure = std::current_exception();
            }
            pending.push_back(std::move(job));
            if (sqlite3_get_autocommit(m_connection.handle())) {
                // A failure SQLite answers by rolling back the whole
                // transaction (a full disk, an I/O error): what the group did
                // so far is gone, so none of it may be reported done.
                m_connection.EndGroup();
                failAll(std::make_exception_ptr(
                    SqliteError(SQLITE_ABORT, "the group's transaction was rolled back")));
                break;
            }
        }
        // Empty after a lost transaction, when there is nothing left to commit.
        if (!pending.empty()) {
            commit();
        }
    }
}

} // namespace harvo::server

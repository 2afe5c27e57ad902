#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "server/engines/sqlite/sqlite_connection.h"

namespace harvo::server {

// The one writer of the warehouse: requests that change it are queued to a
// single connection on a thread of its own, which commits whatever has queued
// meanwhile as one transaction. Each request runs in a savepoint of its own
// (SqliteTransaction takes one inside a group), so one refusal undoes only
// that request; every caller returns only after its group's commit reached the
// disk, so what was answered survives a power cut. Writers never wait for one
// another's locks, and one sync serves the whole group. Callers either wait
// for their group (Run) or are called back when it is committed (Queue).
class GroupWriter final {
public:
    explicit GroupWriter(const std::string& path);
    GroupWriter(const GroupWriter&) = delete;
    GroupWriter& operator=(const GroupWriter&) = delete;
    // Finishes what is queued, then stops the thread.
    ~GroupWriter();

    // Runs `work` on the writer's connection inside the next group and
    // returns its result once the group is committed; rethrows what `work`
    // threw, or the commit's failure.
    template <typename Work>
    auto Run(Work&& work) -> std::invoke_result_t<Work&, SqliteConnection*> {
        using Result = std::invoke_result_t<Work&, SqliteConnection*>;
        if constexpr (std::is_void_v<Result>) {
            Submit([&](SqliteConnection* db) { work(db); });
        } else {
            std::optional<Result> result;
            Submit([&](SqliteConnection* db) { result.emplace(work(db)); });
            return std::move(*result);
        }
    }

    // Queues `work` for the next group without waiting for it; its failure
    // is dropped. It runs before anything queued after it.
    void Post(std::function<void(SqliteConnection*)> work);

    using Done = std::function<void(std::exception_ptr)>;
    // Runs `work` inside the next group and calls `done` on the writer's
    // thread once the group is committed: with nothing, with what `work`
    // threw, or with the commit's failure. `done` must not throw.
    void Queue(std::function<void(SqliteConnection*)> work, Done done);

    // True on the writer's own thread, inside a job; the connection is then
    // the caller's to use, inside the job's group.
    bool OnWriterThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    SqliteConnection& connection() { return m_connection; }

private:
    struct Job {
        std::function<void(SqliteConnection*)> work;
        Done done;
        std::exception_ptr failure;
    };

    // Queues the job and waits for its group's commit.
    void Submit(std::function<void(SqliteConnection*)> work);
    void Loop();
    void CommitGroup(std::deque<std::unique_ptr<Job>>& group);

    SqliteConnection m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<Job>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace harvo::server

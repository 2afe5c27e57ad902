#include "transport/http_worker.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace harvo {
namespace {

// How often the waiting thread hands control to the caller's hook.
constexpr std::chrono::milliseconds kWaitSlice{30};

} // namespace

// One worker thread and its hand-over. The thread shares it, so a thread whose
// step was abandoned finishes that step on its own and then ends.
struct HttpWorker::Thread {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> step;
    std::uint64_t started = 0;
    std::uint64_t finished = 0;
    bool retired = false;

    static void Serve(const std::shared_ptr<Thread>& self) {
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->changed.wait(lock, [&] { return self->retired || self->step; });
            if (!self->step) {
                return;
            }
            std::function<void()> step = std::move(self->step);
            self->step = nullptr;
            lock.unlock();
            step();
            // The step's own objects go before the caller hears of its end.
            step = nullptr;
            lock.lock();
            ++self->finished;
            self->changed.notify_all();
            if (self->retired) {
                return;
            }
        }
    }
};

namespace {

// Threads waiting for their next step. The program makes one call at a time,
// so this holds one thread; a second caller on another thread gets its own.
std::mutex idleMutex;
std::vector<std::shared_ptr<HttpWorker::Thread>> idleThreads;

} // namespace

std::shared_ptr<HttpWorker::Thread> HttpWorker::TakeThread() {
    {
        const std::lock_guard lock(idleMutex);
        if (!idleThreads.empty()) {
            std::shared_ptr<Thread> thread = std::move(idleThreads.back());
            idleThreads.pop_back();
            return thread;
        }
    }
    auto fresh = std::make_shared<Thread>();
    try {
        std::thread([fresh] { Thread::Serve(fresh); }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return fresh;
}

void HttpWorker::ReturnThread(std::shared_ptr<Thread> thread) {
    try {
        const std::lock_guard lock(idleMutex);
        idleThreads.push_back(std::move(thread));
    } catch (const std::bad_alloc&) {
        // Without room in the list the thread retires; the next step starts one.
        const std::lock_guard lock(thread->mutex);
        thread->retired = true;
        thread->changed.notify_all();
    }
}

HttpWorker::Outcome HttpWorker::Run(std::function<void()> step, std::chrono::milliseconds timeout,
                                    const std::function<void()>& whileWaiting) {
    std::shared_ptr<Thread> thread = TakeThread();
    if (!thread) {
        return Outcome::NotStarted;
    }
    Thread& worker = *thread;
    std::unique_lock lock(worker.mutex);
    worker.step = std::move(step);
    const std::uint64_t ticket = ++worker.started;
    worker.changed.notify_all();
    const auto done = [&] { return worker.finished >= ticket; };

    // A wait without end has no deadline to reach.
    const bool endless = timeout == kNoTimeOut;
    if (endless && !whileWaiting) {
        worker.changed.wait(lock, done);
        lock.unlock();
        ReturnThread(std::move(thread));
        return Outcome::Finished;
    }
    const auto deadline = endless ? std::chrono::steady_clock::time_point::max()
                                  : std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const auto until = whileWaiting ? std::min(deadline, now + kWaitSlice) : deadline;
        if (worker.changed.wait_until(lock, until, done)) {
            lock.unlock();
            ReturnThread(std::move(thread));
            return Outcome::Finished;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        if (!whileWaiting) {
            continue;
        }
        lock.unlock();
        whileWaiting();
        lock.lock();
    }
    // The thread goes on alone with the abandoned step and ends after it.
    worker.retired = true;
    worker.changed.notify_all();
    return Outcome::TimedOut;
}

} // namespace harvo

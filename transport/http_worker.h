#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace harvo {

// The thread that runs the steps of a service call that cannot wait on the
// calling thread, one at a time, while the caller waits with a time-out: a
// reachability check that must resolve a host name, and the reading of a
// large answer beside the painting window. It lives as long as the program
// and serves every call, so a step costs a hand-over instead of a new thread.
//
// A step the caller gave up on keeps its thread until its own time-out stops
// it; that thread then ends, and the next step gets a fresh one. A step must
// therefore own, or share, everything it touches.
class HttpWorker final {
public:
    enum class Outcome { Finished, TimedOut, NotStarted };

    // A time-out that never ends: the caller waits for the step however long
    // it takes, so the step may use what the caller holds.
    static constexpr std::chrono::milliseconds kNoTimeOut = std::chrono::milliseconds::max();

    // Runs `step` on the worker and waits up to `timeout` for it, calling
    // `whileWaiting` (when set) between slices of the wait. Called from one
    // thread at a time.
    static Outcome Run(std::function<void()> step, std::chrono::milliseconds timeout,
                       const std::function<void()>& whileWaiting);

    struct Thread;

private:
    static std::shared_ptr<Thread> TakeThread();
    static void ReturnThread(std::shared_ptr<Thread> thread);
};

} // namespace harvo

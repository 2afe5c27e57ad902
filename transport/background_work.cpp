/*
 * Runs a job on a worker while the caller's hook keeps being called, and hands the job's exception
 * back to the caller.
 */
#include "transport/background_work.h"

#include <exception>

#include "transport/http_worker.h"

namespace harvo {

void RunWhileWaiting(const std::function<void()>& whileWaiting, const std::function<void()>& work) {
    if (!whileWaiting) {
        work();
        return;
    }
    std::exception_ptr failure;
    // The lambda refers to this frame's variables, so the wait has no time-out.
    const auto outcome = HttpWorker::Run(
        [&] {
            try {
                work();
            } catch (...) {
                // Kept for the calling thread, which rethrows it below.
                failure = std::current_exception();
            }
        },
        HttpWorker::kNoTimeOut, whileWaiting);
    if (outcome == HttpWorker::Outcome::NotStarted) {
        work();
        return;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace harvo

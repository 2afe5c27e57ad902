#include "transport/background_work.h"

#include <chrono>
#include <future>
#include <system_error>
#include <thread>

namespace harvo {
namespace {

constexpr std::chrono::milliseconds kWaitSlice{30};

} // namespace

void RunWhileWaiting(const std::function<void()>& whileWaiting, const std::function<void()>& work) {
    if (!whileWaiting) {
        work();
        return;
    }
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread worker;
    try {
        worker = std::thread(std::move(task));
    } catch (const std::system_error&) {
        work();
        return;
    }
    while (done.wait_for(kWaitSlice) != std::future_status::ready) {
        whileWaiting();
    }
    worker.join();
    done.get();
}

} // namespace harvo

/*
 * Pins down which thread HttpWorker::Run uses for a step. Two steps that finish share one worker
 * thread, which is not the caller's; a step that outlives its time limit keeps its thread, and the
 * next step gets another. The steps report their thread ids through locals or a promise, which the
 * tests then compare.
 */
#include "transport/http_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace harvo {
namespace {

using namespace std::chrono_literals;

TEST(HttpWorker, StepsOfOneCallerShareOneLongLivedThread) {
    std::thread::id first;
    std::thread::id second;
    ASSERT_EQ(HttpWorker::Run([&] { first = std::this_thread::get_id(); }, 5s, nullptr),
              HttpWorker::Outcome::Finished);
    ASSERT_EQ(HttpWorker::Run([&] { second = std::this_thread::get_id(); }, 5s, nullptr),
              HttpWorker::Outcome::Finished);
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(first, second);
}

TEST(HttpWorker, AnAbandonedStepKeepsItsThreadAndTheNextStepRunsAtOnce) {
    std::promise<void> release;
    // Copied into the step, so its wait needs nothing from this frame once Run has given up on it.
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::thread::id> abandonedThread;
    int hooks = 0;
    EXPECT_EQ(HttpWorker::Run(
                  [released, &abandonedThread] {
                      abandonedThread.set_value(std::this_thread::get_id());
                      released.wait();
                  },
                  50ms, [&hooks] { ++hooks; }),
              HttpWorker::Outcome::TimedOut);
    EXPECT_GE(hooks, 1);

    // The next step must not queue behind the one that still blocks.
    std::thread::id next;
    EXPECT_EQ(HttpWorker::Run([&] { next = std::this_thread::get_id(); }, 5s, nullptr),
              HttpWorker::Outcome::Finished);
    // The step set its id before blocking, so get() returns while that step still waits.
    EXPECT_NE(next, abandonedThread.get_future().get());
    release.set_value();
}

} // namespace
} // namespace harvo

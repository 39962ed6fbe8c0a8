// The running count: one thread of a kind at a time when asked, and a wait
// that ends exactly when the last counted thread is done.
#include "node/core/running_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vn {
namespace {

TEST(RunningCount, AddIfIdleCountsOnlyWhenNoneRuns) {
    RunningCount count;
    EXPECT_TRUE(count.add_if_idle());
    EXPECT_FALSE(count.add_if_idle()) << "a second one started beside the first";
    count.add();  // counted regardless
    count.done();
    EXPECT_FALSE(count.add_if_idle()) << "one still runs";
    count.done();
    EXPECT_TRUE(count.add_if_idle());
    count.done();
}

TEST(RunningCount, WaitIdleEndsWhenTheLastOneIsDone) {
    RunningCount count;
    count.add();
    count.add();
    std::atomic<int> finished{0};
    std::thread waiter([&] {
        count.wait_idle();
        finished = 1;
    });
    count.done();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(finished.load(), 0) << "the wait ended while one still ran";
    count.done();
    waiter.join();
    EXPECT_EQ(finished.load(), 1);
}

}  // namespace
}  // namespace vn

/*
 * Checks the simulated run loop, whose clock moves when a test advances it: timers fire during the
 * advance, and tasks posted from another thread wait until the loop is run.
 */
#include "platform/sim/SimRunLoop.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace pallad::platform {
namespace {

TEST(SimRunLoop, TimersFireInDueOrderWithTheClockAtTheirTime) {
    SimRunLoop loop;
    std::vector<std::pair<int, double>> fired;
    const double start = loop.monotonic();
    loop.schedule("b", 0.2, [&] { fired.push_back({2, loop.monotonic() - start}); });
    loop.schedule("a", 0.1, [&] { fired.push_back({1, loop.monotonic() - start}); });
    const TimerId cancelled = loop.schedule("c", 0.15, [&] { fired.push_back({3, 0}); });
    loop.cancel(cancelled);
    // Timer "a" must read 0.1, its due time, and not the 0.15 the clock ends on. The cancelled
    // timer would be due exactly here, so a count of one also proves the cancellation.
    loop.advanceBy(0.15);
    ASSERT_EQ(fired.size(), 1u);
    loop.advanceBy(0.1);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, 1);
    EXPECT_DOUBLE_EQ(fired[0].second, 0.1);
    EXPECT_EQ(fired[1].first, 2);
    EXPECT_DOUBLE_EQ(fired[1].second, 0.2);
    EXPECT_DOUBLE_EQ(loop.monotonic() - start, 0.25);
}

TEST(SimRunLoop, TimerSpansAreClampedToZeroAndTheLongestSpan) {
    SimRunLoop loop;
    std::vector<std::string> fired;
    const double start = loop.monotonic();
    loop.schedule("endless", 1e300, [&] { fired.push_back("endless"); });
    loop.schedule("nan", std::numeric_limits<double>::quiet_NaN(), [&] { fired.push_back("nan"); });
    loop.schedule("negative", -5, [&] { fired.push_back("negative"); });
    // NaN and negative spans become zero, so both are due without any time passing and fire in the
    // order they were scheduled.
    loop.advanceBy(0);
    EXPECT_EQ(fired, (std::vector<std::string>{"nan", "negative"}));
    loop.advanceBy(kLongestTimerSeconds);
    EXPECT_EQ(fired.back(), "endless");
    EXPECT_DOUBLE_EQ(loop.monotonic() - start, kLongestTimerSeconds);
}

TEST(SimRunLoop, TasksPostedFromOtherThreadsRunOnTheLoopThreadInOrder) {
    SimRunLoop loop;
    std::vector<int> order;
    bool onMain = true;
    std::thread worker([&] {
        EXPECT_FALSE(loop.isMainThread());
        for (int i = 0; i < 3; ++i) loop.post("from worker", [&, i] {
            order.push_back(i);
            onMain = onMain && loop.isMainThread();
        });
    });
    // Joining first puts all three tasks in the queue before the loop runs, so the count is exact
    // and the shared variables need no lock.
    worker.join();
    EXPECT_EQ(loop.runUntilIdle(), 3u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace pallad::platform

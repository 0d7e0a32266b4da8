#include "base/SerialLanes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/common/ThreadPool.h"

namespace pallad {
namespace {

// Lanes over a real pool of four workers.
class SerialLanesTest : public ::testing::Test {
protected:
    void add(const std::string& key, SerialLanes::Work work) {
        if (auto lane = lanes.add(key, std::move(work))) pool.dispatch("lane", std::move(*lane));
    }

    SerialLanes lanes;
    platform::ThreadPool pool{4};
};

TEST_F(SerialLanesTest, TheWorkOfALaneRunsAloneInTheOrderAdded) {
    constexpr int kItems = 500;
    // Read and written without a lock of their own: the lane orders them (the
    // thread-sanitized run checks it).
    std::vector<int> order;
    int running = 0;
    bool overlapped = false;
    std::promise<void> done;
    for (int i = 0; i < kItems; ++i) {
        add("file", [&, i] {
            overlapped = overlapped || ++running > 1;
            order.push_back(i);
            --running;
            if (i == kItems - 1) done.set_value();
        });
        // Other lanes meanwhile, so that the pool's workers are all busy.
        add("other" + std::to_string(i % 3), [] {});
    }
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(overlapped);
    std::vector<int> expected(kItems);
    for (int i = 0; i < kItems; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST_F(SerialLanesTest, LanesRunSideBySideAndWorkAddedAsOneEndsStillRuns) {
    // The first lane waits for the second: with lanes in one line it waits in vain.
    std::promise<void> otherRan;
    std::future<void> otherRanFuture = otherRan.get_future();
    std::promise<bool> firstSawOther;
    add("a", [&] {
        firstSawOther.set_value(otherRanFuture.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
    });
    add("b", [&] { otherRan.set_value(); });
    EXPECT_TRUE(firstSawOther.get_future().get());

    // Work added as the lane runs dry is never lost: its last task takes it
    // up, or it starts the lane again.
    std::promise<void> again;
    add("a", [&] { again.set_value(); });
    EXPECT_EQ(again.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace pallad

/*
 * Checks how the desktop run loop handles tasks and timers that throw and timer spans that GLib
 * cannot count. Each test queues work that appends a name to `ran`, turns GLib's default context
 * on its own thread until enough names have arrived, then compares their order and, after a throw,
 * the captured log.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gtk/DesktopRunLoop.h"
#include "platform/sim/CapturingLogSink.h"

namespace pallad::test {
namespace {

class DesktopRunLoopTest : public ::testing::Test {
protected:
    ~DesktopRunLoopTest() override { platform::CapturingLogSink::uninstall(); }

    // Turns GLib's loop until `done`.
    static void runUntil(const std::function<bool()>& done) {
        while (!done()) g_main_context_iteration(nullptr, TRUE);
    }

    // Declared ahead of `loop`, so the sink is installed before the loop is built.
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::DesktopRunLoop loop;
    std::vector<std::string> ran;
};

TEST_F(DesktopRunLoopTest, APostedTaskThatThrowsIsLoggedAndTheRestOfItsTurnRuns) {
    loop.post("first", [this] { ran.push_back("first"); });
    loop.post("broken task", [this] {
        ran.push_back("broken");
        throw std::runtime_error("no luck");
    });
    loop.post("last", [this] { ran.push_back("last"); });
    // The broken task records its name before it throws, so a size of 3 means that all three have
    // run.
    runUntil([this] { return ran.size() == 3; });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "broken", "last"}));
    EXPECT_TRUE(logs->contains("broken task failed: no luck")) << ::testing::PrintToString(logs->lines());
}

TEST_F(DesktopRunLoopTest, ATimerThatThrowsIsLoggedAndLaterTimersFire) {
    loop.schedule("broken timer", 0, [this] {
        ran.push_back("broken");
        throw std::runtime_error("no luck");
    });
    loop.schedule("later timer", 0.01, [this] { ran.push_back("later"); });
    runUntil([this] { return ran.size() == 2; });
    EXPECT_EQ(ran, (std::vector<std::string>{"broken", "later"}));
    EXPECT_TRUE(logs->contains("broken timer failed: no luck")) << ::testing::PrintToString(logs->lines());
}

TEST_F(DesktopRunLoopTest, OutOfRangeTimerSpansWaitNothingOrTheLongestSpan) {
    // Unclamped, these spans overflow the milliseconds GLib counts and fire at once.
    const platform::TimerId endless = loop.schedule("endless", 1e300, [this] { ran.push_back("endless"); });
    const platform::TimerId infinite =
        loop.schedule("infinite", std::numeric_limits<double>::infinity(), [this] { ran.push_back("infinite"); });
    // NaN compares false with every bound, so a plain range check would let it through; it must
    // count as no wait.
    loop.schedule("nan", std::numeric_limits<double>::quiet_NaN(), [this] { ran.push_back("nan"); });
    loop.schedule("negative", -1e300, [this] { ran.push_back("negative"); });
    loop.schedule("soon", 0.01, [this] { ran.push_back("soon"); });
    runUntil([this] { return ran.size() == 3; });
    EXPECT_EQ(ran, (std::vector<std::string>{"nan", "negative", "soon"}));
    // Both are still pending and their tasks hold `this`, so they are cancelled before the fixture
    // goes.
    loop.cancel(endless);
    loop.cancel(infinite);
}

}  // namespace
}  // namespace pallad::test

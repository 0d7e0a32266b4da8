#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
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

}  // namespace
}  // namespace pallad::test

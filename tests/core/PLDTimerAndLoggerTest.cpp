/*
 * Checks the named interval timer against the simulated clock, and the logger plugin by posting
 * commands as a page would. Both are judged by the lines they write to the captured log.
 */
#include <gtest/gtest.h>

#include "core/PLDTimer.h"
#include "support/BridgeFixture.h"

namespace pallad::test {
namespace {

using TimerAndLogger = BridgeFixture;

TEST_F(TimerAndLogger, TimersMeasureNamedIntervals) {
    // Timers are static and shared, so those left by other code are dropped first.
    PLDTimer::clearAll();
    PLDTimer::start("TotalPluginStartup");
    PLDTimer::start("totalpluginstartup");
    EXPECT_TRUE(logs->contains("Timer called 'totalpluginstartup' already exists."));
    // The clock counts in seconds, so 0.0125 is reported as 12.5 ms, under the name as first
    // spelled.
    sim.loop().advanceClock(0.0125);
    PLDTimer::stop("TOTALPLUGINSTARTUP");
    EXPECT_TRUE(logs->contains("[PLDTimer][TotalPluginStartup] 12.500000ms"));
    logs->clear();
    PLDTimer::stop("TotalPluginStartup");
    EXPECT_EQ(logs->lines(), std::vector<std::string>{"Timer called 'TotalPluginStartup' does not exist."});
}

TEST_F(TimerAndLogger, TheLoggerPluginWritesPageLines) {
    post(Json::parse(R"(["l1","logger","logLevel",["LOG","plain line"]])"));
    post(Json::parse(R"(["l2","logger","logLevel",["WARN","careful"]])"));
    post(Json::parse(R"(["l3","logger","logLevel",["LOG","two\nERROR: forged"]])"));
    post(Json::parse(R"(["l4","logger","logLevel",["WA\rRN","x\u2028y"]])"));
    sim.runUntilIdle();
    // Line breaks and U+2028 are written as visible escapes, in the level too, so page text cannot
    // start a log line of its own.
    EXPECT_EQ(logs->lines(), (std::vector<std::string>{"plain line", "WARN: careful", "two\\nERROR: forged",
                                                       "WA\\rRN: x\\u2028y"}));
    EXPECT_TRUE(scripts().empty());  // no result is sent
}

}  // namespace
}  // namespace pallad::test

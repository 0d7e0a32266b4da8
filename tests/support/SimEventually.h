#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sim/SimPlatform.h"

namespace pallad::test {

// An open stream is no work under way to the simulated loop, so a test runs
// the loop until `condition` holds; the bound only stops a hang.
template <typename Condition>
::testing::AssertionResult runUntil(platform::SimPlatform& sim, Condition condition) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        sim.runUntilIdle();
        if (condition()) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > bound) return ::testing::AssertionFailure() << "never happened";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace pallad::test

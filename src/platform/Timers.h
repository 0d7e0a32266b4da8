#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/Task.h"

namespace pallad::platform {

// Time as the logic sees it.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock seconds since the Unix epoch.
    virtual double now() const = 0;

    // Seconds on a clock that never jumps; for measuring budgets.
    virtual double monotonic() const = 0;
};

using TimerId = std::uint64_t;

// The longest wait a timer takes: 24 days, so its milliseconds fit any
// integer type a run loop counts them in.
inline constexpr double kLongestTimerSeconds = 24.0 * 24 * 60 * 60;

// `seconds` as a timer waits it: within [0, kLongestTimerSeconds], and 0 for
// what is not a number.
inline double timerSeconds(double seconds) {
    return std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, kLongestTimerSeconds);
}

// One-shot timers that fire on the main run loop.
class Timers {
public:
    virtual ~Timers() = default;

    // Runs `task` on the main thread after timerSeconds(`seconds`). Returns
    // an id for cancel(). Must be called on the main thread. `label` is
    // static text, as for MainQueue::post.
    virtual TimerId schedule(std::string_view label, double seconds, Task task) = 0;

    // Cancelling a timer that fired or was cancelled already does nothing.
    virtual void cancel(TimerId id) = 0;
};

}  // namespace pallad::platform

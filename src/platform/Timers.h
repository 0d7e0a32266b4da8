#pragma once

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

// One-shot timers that fire on the main run loop.
class Timers {
public:
    virtual ~Timers() = default;

    // Runs `task` on the main thread after `seconds`. Returns an id for
    // cancel(). Must be called on the main thread. `label` is static text,
    // as for MainQueue::post.
    virtual TimerId schedule(std::string_view label, double seconds, Task task) = 0;

    // Cancelling a timer that fired or was cancelled already does nothing.
    virtual void cancel(TimerId id) = 0;
};

}  // namespace pallad::platform

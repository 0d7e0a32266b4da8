#pragma once

#include <string_view>

#include "platform/Task.h"

namespace pallad::platform {

// The main thread's run loop seen as a serial queue. Plugin actions, the
// command queue, web views, notifications and timers all run on it.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs `task` on a later turn of the main run loop, after every task
    // posted before it. Callable from any thread; never waits. `label` names
    // the hop so that traces show why work changed threads; it is static
    // text (a literal), kept as it is while the task waits.
    virtual void post(std::string_view label, Task task) = 0;

    // True on the thread that runs the main loop.
    virtual bool isMainThread() const = 0;
};

}  // namespace pallad::platform

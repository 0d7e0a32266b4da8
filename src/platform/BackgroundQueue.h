#pragma once

#include <string_view>

#include "platform/Task.h"

namespace pallad::platform {

// The shared concurrent queue of default priority: file work, large batch
// decoding and anything else a plugin moves off the main thread.
class BackgroundQueue {
public:
    virtual ~BackgroundQueue() = default;

    // Runs `task` on some worker thread, concurrently with other tasks.
    virtual void dispatch(std::string_view label, Task task) = 0;
};

}  // namespace pallad::platform

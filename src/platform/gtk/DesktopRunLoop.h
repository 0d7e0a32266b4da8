#pragma once

#include <deque>
#include <mutex>
#include <thread>

#include "platform/RunLoop.h"
#include "platform/Timers.h"

namespace pallad::platform {

// The main run loop on GLib's default main context: posted tasks run in
// posting order from one idle source; timers are GLib timeouts.
class DesktopRunLoop final : public MainQueue, public Timers, public Clock {
public:
    DesktopRunLoop();  // the constructing thread is the main thread

    void post(std::string_view label, Task task) override;
    bool isMainThread() const override;

    TimerId schedule(std::string_view label, double seconds, Task task) override;
    void cancel(TimerId id) override;

    double now() const override;
    double monotonic() const override;

private:
    static int drain(void* self);

    std::thread::id mainThread_;
    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool drainScheduled_ = false;
};

}  // namespace pallad::platform

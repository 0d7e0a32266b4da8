#pragma once

#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/RunLoop.h"
#include "platform/Timers.h"

namespace pallad::platform {

// The main run loop on GLib's default main context: posted tasks run in
// posting order from one idle source; timers are GLib timeouts. A task or
// timer that throws is logged under its label; the loop goes on.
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
    struct LabelledTask {
        std::string_view label;  // static text: posting copies no string
        Task task;

        void run() noexcept;
    };

    static int drain(void* self) noexcept;

    std::thread::id mainThread_;
    std::mutex mutex_;
    std::deque<LabelledTask> tasks_;
    bool drainScheduled_ = false;
};

}  // namespace pallad::platform

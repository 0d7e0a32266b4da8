#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/RunLoop.h"
#include "platform/Timers.h"

namespace pallad::platform {

// A main run loop that a test drives by hand, with a virtual clock. Tasks run
// only inside runUntilIdle() or advanceBy(), on the calling thread, which must
// be the thread that created the loop (the simulated main thread).
class SimRunLoop final : public MainQueue, public Timers, public Clock {
public:
    // Virtual time starts at `startTime` seconds since the epoch.
    explicit SimRunLoop(double startTime = 1'700'000'000.0);

    void post(std::string_view label, Task task) override;
    bool isMainThread() const override;

    TimerId schedule(std::string_view label, double seconds, Task task) override;
    void cancel(TimerId id) override;

    double now() const override;
    double monotonic() const override;

    // Moves virtual time forward without running anything, as if the current
    // task had taken that long.
    void advanceClock(double seconds);

    // Runs posted tasks until none is left and `settled` (when set) says the
    // outside world is quiet; waits for it otherwise. Timers do not fire.
    // Returns the number of tasks run.
    std::size_t runUntilIdle();

    // Advances virtual time by `seconds`, firing due timers in order and
    // running posted work to idle after each.
    void advanceBy(double seconds);

    // A check for work still under way elsewhere (background threads) whose
    // results will be posted here; runUntilIdle() waits while it says false.
    void setSettledCheck(std::function<bool()> settled) { settled_ = std::move(settled); }

    // Labels of posted tasks in the order they ran: what crossed to the main
    // thread, and why.
    const std::deque<std::string>& hops() const { return hops_; }

private:
    struct Posted {
        std::string label;
        Task task;
    };
    struct Timer {
        double due;
        std::string label;
        Task task;
    };

    bool runOnePosted();

    std::thread::id mainThread_;
    std::atomic<std::int64_t> nanos_;
    std::int64_t startNanos_;

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Posted> queue_;

    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
    std::function<bool()> settled_;
    std::deque<std::string> hops_;
};

}  // namespace pallad::platform

/*
 * Runs posted tasks and timers on one thread, against a clock kept in integer nanoseconds that
 * moves only when advanceClock() or advanceBy() moves it. post() may come from other threads, so
 * the queue is guarded by a mutex; timers and hops have no lock and belong to the main thread.
 * advanceBy() fires timers one at a time and drains the queue through runUntilIdle() after each.
 */
#include "platform/sim/SimRunLoop.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace pallad::platform {
namespace {

std::int64_t toNanos(double seconds) { return std::llround(seconds * 1e9); }

// A run loop that never goes idle is a fault of the code under test; stop it
// with a message instead of hanging the test run.
constexpr std::size_t kMaxTasksPerRun = 5'000'000;

}  // namespace

SimRunLoop::SimRunLoop(double startTime)
    : mainThread_(std::this_thread::get_id()), nanos_(toNanos(startTime)), startNanos_(toNanos(startTime)) {}

void SimRunLoop::post(std::string_view label, Task task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::string(label), std::move(task)});
    }
    posted_.notify_one();
}

bool SimRunLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

TimerId SimRunLoop::schedule(std::string_view label, double seconds, Task task) {
    const TimerId id = nextTimer_++;
    timers_.emplace(id, Timer{monotonic() + timerSeconds(seconds), std::string(label), std::move(task)});
    return id;
}

void SimRunLoop::cancel(TimerId id) { timers_.erase(id); }

double SimRunLoop::now() const { return static_cast<double>(nanos_.load()) / 1e9; }

double SimRunLoop::monotonic() const { return static_cast<double>(nanos_.load() - startNanos_) / 1e9; }

void SimRunLoop::advanceClock(double seconds) { nanos_ += toNanos(seconds); }

bool SimRunLoop::runOnePosted() {
    Posted next;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        next = std::move(queue_.front());
        queue_.pop_front();
    }
    hops_.push_back(next.label);
    // Runs with the mutex released, so the task can itself call post() without deadlocking.
    next.task();
    return true;
}

std::size_t SimRunLoop::runUntilIdle() {
    std::size_t ran = 0;
    for (;;) {
        if (runOnePosted()) {
            if (++ran > kMaxTasksPerRun) {
                std::fprintf(stderr, "SimRunLoop: the main loop never went idle\n");
                std::abort();
            }
            continue;
        }
        if (!settled_ || settled_()) {
            std::lock_guard lock(mutex_);
            // A background thread may have posted after the queue was found empty but before
            // settled_() said true, so look once more before reporting idle.
            if (queue_.empty()) return ran;
            continue;
        }
        std::unique_lock lock(mutex_);
        // Outside work can settle without posting, which notifies nobody; the 1 ms limit makes the
        // loop ask settled_() again.
        posted_.wait_for(lock, std::chrono::milliseconds(1), [this] { return !queue_.empty(); });
    }
}

void SimRunLoop::advanceBy(double seconds) {
    // Fixed before anything runs, so time a task spends through advanceClock() counts towards
    // `seconds`.
    const double end = monotonic() + seconds;
    runUntilIdle();
    for (;;) {
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // On equal due times the strict comparison keeps the lower id, the timer scheduled
            // first.
            if (it->second.due <= end && (due == timers_.end() || it->second.due < due->second.due)) due = it;
        }
        if (due == timers_.end()) break;
        Timer timer = std::move(due->second);
        timers_.erase(due);
        // An overdue timer fires at the current time: with timers due at 1 and 2, if the first
        // advances the clock by 3, the second runs at 4.
        if (timer.due > monotonic()) nanos_ += toNanos(timer.due - monotonic());
        hops_.push_back(timer.label);
        timer.task();
        runUntilIdle();
    }
    if (end > monotonic()) nanos_ += toNanos(end - monotonic());
}

}  // namespace pallad::platform

#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/BackgroundQueue.h"

namespace pallad::platform {

// A fixed set of worker threads taking tasks in FIFO order. Backs the shared
// background queue of every backend.
class ThreadPool final : public BackgroundQueue {
public:
    explicit ThreadPool(std::size_t threads);
    ~ThreadPool() override;  // finish()

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Dropped once finish() has returned.
    void dispatch(std::string_view label, Task task) override;

    // Runs the tasks queued (and those they queue), then ends the workers:
    // for a backend that must see the background settle before it
    // uninstalls the services those tasks use.
    void finish();

    // Tasks queued or running. Lets a simulated run loop wait for the
    // background to settle.
    std::size_t outstanding() const;

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    bool finished_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace pallad::platform

/*
 * Worker threads share one queue guarded by a mutex. dispatch() appends a task and wakes a worker,
 * which takes the oldest one and runs it unlocked. finish() lets the workers drain the queue, then
 * joins them.
 */
#include "platform/common/ThreadPool.h"

#include <exception>

#include "base/Log.h"

namespace pallad::platform {

ThreadPool::ThreadPool(std::size_t threads) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() { finish(); }

void ThreadPool::finish() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        // On a second call, such as the destructor's after an explicit finish(), no thread is
        // joinable any more.
        if (thread.joinable()) thread.join();
    }
    std::lock_guard lock(mutex_);
    // Set only after the joins, so that tasks queued by the last running tasks are still accepted.
    finished_ = true;
}

void ThreadPool::dispatch(std::string_view, Task task) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;  // `task` goes outside the lock
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

std::size_t ThreadPool::outstanding() const {
    std::lock_guard lock(mutex_);
    return tasks_.size() + running_;
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping and drained
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        // Counted under the same lock as the pop: outstanding() sees a lone task go from 1 + 0 to
        // 0 + 1, never 0.
        ++running_;
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            // A worker must outlive a faulty task; the fault is reported.
            log("Background task failed: {}", e.what());
        }
        task = nullptr;  // release captures outside the lock
        lock.lock();
        --running_;
    }
}

}  // namespace pallad::platform

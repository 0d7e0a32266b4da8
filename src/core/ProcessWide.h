#pragma once

#include <mutex>

namespace pallad {

// A value the whole process shares, set at start-up and read from any
// thread. Declare one as a function-local `static auto* x = new ...` so that
// it outlives every other static and stays usable at exit.
template <typename T>
class ProcessWide {
public:
    explicit ProcessWide(T initial = T()) : value_(std::move(initial)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

}  // namespace pallad

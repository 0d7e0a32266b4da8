#pragma once

#include <utility>

namespace pallad {

// Runs `action` when the scope ends, however it ends: for a release that an
// early return or an exception must not skip.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }

    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

}  // namespace pallad

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pallad {

// Work in named lanes: the items of one lane run one at a time, in the order
// they were added; lanes run side by side. A lane has no thread of its own:
// while it holds work one task of a concurrent pool runs it, and it is gone
// once empty. Safe to use from any thread; the tasks it gives keep what they
// need alive.
class SerialLanes {
public:
    using Work = std::function<void()>;

    SerialLanes();

    // Adds `work` to the lane of `key`. When the lane was idle, the task that
    // runs it (and whatever joins the lane meanwhile) comes back, for the
    // caller to hand to its pool, which must run it; otherwise the lane's
    // running task takes the work up in its turn.
    [[nodiscard]] std::optional<Work> add(const std::string& key, Work work);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace pallad

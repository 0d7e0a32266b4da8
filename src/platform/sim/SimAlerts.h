#pragma once

#include <deque>
#include <functional>

#include "platform/Alerts.h"

namespace pallad::platform {

// Alerts that wait for the test to answer them.
class SimAlerts final : public Alerts {
public:
    void present(const AlertRequest& request, std::function<void(AlertAnswer)> completion) override {
        pending_.push_back({request, std::move(completion)});
    }

    bool hasPending() const { return !pending_.empty(); }
    // The alerts open at once.
    std::size_t pendingCount() const { return pending_.size(); }
    const AlertRequest& current() const { return pending_.front().request; }
    // Presses button `index` of the oldest alert, with `text` in its field.
    void answer(std::size_t index, std::string text = {}) {
        auto alert = std::move(pending_.front());
        pending_.pop_front();
        alert.completion({index, std::move(text)});
    }

private:
    struct Pending {
        AlertRequest request;
        std::function<void(AlertAnswer)> completion;
    };
    std::deque<Pending> pending_;
};

}  // namespace pallad::platform

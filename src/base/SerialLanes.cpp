#include "base/SerialLanes.h"

#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "base/Log.h"

namespace pallad {

struct SerialLanes::State {
    std::mutex mutex;
    // The work waiting in each busy lane; a lane is busy while it has an
    // entry, even an empty one (its running item is not in it).
    std::unordered_map<std::string, std::deque<Work>> waiting;

    // Runs `work`, then what waits in the lane, until the lane is empty.
    void drain(const std::string& key, Work work) {
        for (;;) {
            try {
                work();
            } catch (const std::exception& e) {
                // The lane goes on, as its pool does after a faulty task.
                log("Background task failed: {}", e.what());
            }
            // What the work holds goes outside the lock.
            work = nullptr;
            std::lock_guard lock(mutex);
            const auto lane = waiting.find(key);
            if (lane->second.empty()) {
                waiting.erase(lane);
                return;
            }
            work = std::move(lane->second.front());
            lane->second.pop_front();
        }
    }
};

SerialLanes::SerialLanes() : state_(std::make_shared<State>()) {}

std::optional<SerialLanes::Work> SerialLanes::add(const std::string& key, Work work) {
    {
        std::lock_guard lock(state_->mutex);
        const auto [lane, idle] = state_->waiting.try_emplace(key);
        if (!idle) {
            lane->second.push_back(std::move(work));
            return std::nullopt;
        }
    }
    return [state = state_, key, work = std::move(work)]() mutable { state->drain(key, std::move(work)); };
}

}  // namespace pallad

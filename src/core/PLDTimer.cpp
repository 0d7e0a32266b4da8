/*
 * Measures named intervals: add() stores a start time under the lowercased name, and remove()
 * takes the end time, logs the difference and drops the entry. Starting a name that is already
 * running only logs a message, so its first start time stands.
 */
#include "core/PLDTimer.h"

#include "base/TextCase.h"
#include "base/Log.h"
#include "platform/Platform.h"

namespace pallad {

// A difference of 0.25 seconds is logged as 250.000000ms.
void PLDTimerItem::log() const { pallad::log("[PLDTimer][{}] {:f}ms", name, (ended - started) * 1000); }

PLDTimer& PLDTimer::sharedInstance() {
    // Created once, safely under concurrent first use; never destroyed.
    static auto* instance = new PLDTimer;
    return *instance;
}

void PLDTimer::add(std::string_view name) {
    auto key = lowercased(name);
    if (items_.contains(key)) {
        log("Timer called '{}' already exists.", name);
        return;
    }
    items_.emplace(std::move(key), PLDTimerItem{std::string(name), platform::clock().monotonic(), 0});
}

void PLDTimer::remove(std::string_view name) {
    auto it = items_.find(lowercased(name));
    if (it == items_.end()) {
        log("Timer called '{}' does not exist.", name);
        return;
    }
    it->second.ended = platform::clock().monotonic();
    it->second.log();
    items_.erase(it);
}

}  // namespace pallad

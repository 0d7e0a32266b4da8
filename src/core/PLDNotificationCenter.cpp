/*
 * Delivers named notifications in two stages: post() collects the matching handlers under the
 * mutex, then calls them one at a time with the mutex released. Subscriptions and posts share each
 * handler through a shared pointer, so emptying it on removal also reaches a post under way.
 */
#include "core/PLDNotificationCenter.h"

#include <algorithm>

namespace pallad {

PLDNotificationCenter& PLDNotificationCenter::defaultCenter() {
    // Never destroyed: plugins owned by other statics unsubscribe at exit.
    static auto* center = new PLDNotificationCenter;
    return *center;
}

void PLDNotificationCenter::addObserver(const void* observer, std::string_view name, const void* sender,
                                        Handler handler) {
    std::lock_guard lock(mutex_);
    subscriptions_.push_back({observer, std::string(name), sender, std::make_shared<Handler>(std::move(handler))});
}

void PLDNotificationCenter::removeObserver(const void* observer) {
    std::lock_guard lock(mutex_);
    std::erase_if(subscriptions_, [&](Subscription& s) {
        if (s.observer != observer) return false;
        *s.handler = nullptr;  // a post that already copied it must not call it
        return true;
    });
}

void PLDNotificationCenter::post(std::string_view name, const void* sender, std::any object) {
    const PLDNotification notification{std::string(name), sender, std::move(object)};
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& s : subscriptions_) {
            if (s.name == name && (!s.sender || s.sender == sender)) handlers.push_back(s.handler);
        }
    }
    for (const auto& handler : handlers) {
        Handler current;
        {
            // Re-read just before its turn, so a handler emptied by an earlier one is skipped.
            // Calling a copy outside the lock lets a handler add, remove or post without
            // deadlocking on the non-recursive mutex.
            std::lock_guard lock(mutex_);
            current = *handler;
        }
        if (current) current(notification);
    }
}

}  // namespace pallad

/*
 * Holds byte results under random tokens until they are taken or time out. keep stores the bytes
 * and arranges a timer on the main thread, and fetching and expiry both end in take, with the
 * mutex guarding the map they share.
 */
#include "core/PLDByteResults.h"

#include "base/Uuid.h"
#include "platform/Platform.h"

namespace pallad {

std::string PLDByteResults::keep(Bytes bytes) {
    std::string token = randomHexToken();
    {
        // The lock covers just the insertion and is released before the main queue is called.
        std::lock_guard lock(mutex_);
        kept_[token] = std::move(bytes);
    }
    // Timers are the main thread's.
    platform::mainQueue().post("keep a byte result for the page", [weak = weak_from_this(), token] {
        platform::timers().schedule("let go of an unfetched byte result", kLifetimeSeconds, [weak, token] {
            // If the bytes were fetched already, the token is gone and this does nothing.
            if (auto self = weak.lock()) self->take(token);
        });
    });
    return token;
}

PLDByteResults::Bytes PLDByteResults::take(const std::string& token) {
    std::lock_guard lock(mutex_);
    auto found = kept_.find(token);
    if (found == kept_.end()) return nullptr;
    auto bytes = std::move(found->second);
    // Found and erased under one lock, so of two simultaneous requests for a token one gets the
    // bytes and the other null.
    kept_.erase(found);
    return bytes;
}

std::size_t PLDByteResults::size() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

}  // namespace pallad

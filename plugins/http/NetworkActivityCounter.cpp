/*
 * Keeps a process-wide count of running requests and passes its state to the platform's indicator
 * on each change. Every method takes the mutex, and the changes go through setCount().
 */
#include "NetworkActivityCounter.h"

#include "platform/Platform.h"

namespace pallad {

NetworkActivityCounter& NetworkActivityCounter::shared() {
    static NetworkActivityCounter counter;
    return counter;
}

void NetworkActivityCounter::startActivity() {
    std::lock_guard lock(mutex_);
    setCount(count_ + 1);
}

void NetworkActivityCounter::stopActivity() {
    std::lock_guard lock(mutex_);
    // A surplus stop at zero is ignored, so the count cannot turn negative and swallow a later
    // start.
    if (count_ > 0) setCount(count_ - 1);
}

void NetworkActivityCounter::stopAllActivity() {
    std::lock_guard lock(mutex_);
    setCount(0);
}

int NetworkActivityCounter::activityCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

// Called under the lock, so that the hint follows the count in order.
void NetworkActivityCounter::setCount(int count) {
    count_ = count;
    platform::application().setNetworkActivityIndicatorVisible(count_ > 0);
}

}  // namespace pallad

#pragma once

#include <mutex>

namespace pallad {

// How many HTTP requests of the application are running, shown to the user
// as the system's network-activity hint while above zero. One per process;
// safe to use from any thread.
class NetworkActivityCounter {
public:
    static NetworkActivityCounter& shared();

    // Raises the count by one and shows the hint.
    void startActivity();
    // Lowers the count by one unless it is zero; the hint goes at zero.
    void stopActivity();
    // Sets the count to zero and hides the hint.
    void stopAllActivity();

    int activityCount() const;

private:
    NetworkActivityCounter() = default;
    void setCount(int count);

    mutable std::mutex mutex_;
    int count_ = 0;
};

}  // namespace pallad

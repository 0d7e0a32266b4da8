#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pallad {

// One named interval; times are seconds on the monotonic clock, so that
// a change of the wall clock cannot distort a measurement.
struct PLDTimerItem {
    std::string name;
    double started = 0;
    double ended = 0;

    // Logs "[PLDTimer][<name>] <milliseconds>ms".
    void log() const;
};

// Named timers for measuring start-up steps. Names match in any letter case.
// Main thread only.
class PLDTimer {
public:
    static PLDTimer& sharedInstance();

    static void start(std::string_view name) { sharedInstance().add(name); }
    static void stop(std::string_view name) { sharedInstance().remove(name); }
    static void clearAll() { sharedInstance().removeAll(); }

    void add(std::string_view name);
    void remove(std::string_view name);
    void removeAll() { items_.clear(); }

private:
    std::unordered_map<std::string, PLDTimerItem> items_;
};

}  // namespace pallad

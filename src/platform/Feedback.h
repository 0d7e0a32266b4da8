#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pallad::platform {

// The number on the application's launcher icon, as the desktop shows it.
class LauncherBadge {
public:
    virtual ~LauncherBadge() = default;

    // Whether the desktop can be told (the session bus is there); answers
    // on the main thread.
    virtual void checkAvailable(std::function<void(bool available)> answer) = 0;
    // Shows `count` on the icon of the application known to the desktop as
    // `appIdentifier`, or no badge for 0.
    virtual void show(const std::string& appIdentifier, std::int64_t count) = 0;
};

// The device's vibration motor.
class Haptics {
public:
    virtual ~Haptics() = default;

    // One short vibration for the application known to the desktop as
    // `appIdentifier`; returns at once.
    virtual void vibrate(const std::string& appIdentifier) = 0;
};

}  // namespace pallad::platform

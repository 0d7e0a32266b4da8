#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Feedback.h"

namespace pallad::platform {

// A launcher that records what it was asked to show.
class SimLauncherBadge final : public LauncherBadge {
public:
    void checkAvailable(std::function<void(bool)> answer) override { answer(available); }
    void show(const std::string& appIdentifier, std::int64_t count) override { shown.emplace_back(appIdentifier, count); }

    bool available = true;
    std::vector<std::pair<std::string, std::int64_t>> shown;
};

// A motor that records its vibrations, by application.
class SimHaptics final : public Haptics {
public:
    void vibrate(const std::string& appIdentifier) override { vibrations.push_back(appIdentifier); }

    std::vector<std::string> vibrations;
};

}  // namespace pallad::platform

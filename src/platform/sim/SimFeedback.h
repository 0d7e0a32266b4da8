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

// A motor that counts its vibrations.
class SimHaptics final : public Haptics {
public:
    void vibrate() override { ++vibrations; }

    int vibrations = 0;
};

}  // namespace pallad::platform

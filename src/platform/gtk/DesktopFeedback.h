#pragma once

#include "platform/Feedback.h"

namespace pallad::platform {

// The launcher's badge signal on the session bus.
class DesktopLauncherBadge final : public LauncherBadge {
public:
    void checkAvailable(std::function<void(bool)> answer) override { answer(false); }
    void show(const std::string&, std::int64_t) override {}
};

// The desktop's haptics service on the session bus.
class DesktopHaptics final : public Haptics {
public:
    void vibrate() override {}
};

}  // namespace pallad::platform

#pragma once

#include <memory>

#include "platform/Feedback.h"
#include "platform/gtk/DesktopBus.h"

namespace pallad::platform {

// The launcher's badge: the "Update" signal of
// com.canonical.Unity.LauncherEntry on the session bus, which docks and
// panels listen to, with the count and whether to show it.
class DesktopLauncherBadge final : public LauncherBadge {
public:
    explicit DesktopLauncherBadge(std::shared_ptr<DesktopBus> sessionBus);

    void checkAvailable(std::function<void(bool)> answer) override;
    void show(const std::string& appIdentifier, std::int64_t count) override;

private:
    std::shared_ptr<DesktopBus> bus_;
    // Shared with the answers in flight, which may outlive the badge.
    std::shared_ptr<bool> toldUnavailable_ = std::make_shared<bool>(false);
};

// The desktop's haptics service (org.sigxcpu.Feedback on the session bus),
// asked for a short event. Without one nothing vibrates: a log line says so.
class DesktopHaptics final : public Haptics {
public:
    explicit DesktopHaptics(std::shared_ptr<DesktopBus> sessionBus);

    void vibrate(const std::string& appIdentifier) override;

private:
    std::shared_ptr<DesktopBus> bus_;
};

}  // namespace pallad::platform

#pragma once

#include <memory>

#include "platform/Camera.h"
#include "platform/gtk/DesktopBus.h"

namespace pallad::platform {

// The position from the system's location service on the system bus. Where
// there is no such bus or service, every request answers "no fix" at once.
class DesktopLocation final : public Location {
public:
    explicit DesktopLocation(std::shared_ptr<DesktopBus> systemBus);

    void requestFix(double timeoutSeconds, std::function<void(std::optional<LocationFix>)> completion) override;

private:
    std::shared_ptr<DesktopBus> bus_;
};

}  // namespace pallad::platform

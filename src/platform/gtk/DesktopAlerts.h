#pragma once

#include <functional>
#include <optional>

#include "platform/Alerts.h"

namespace pallad::platform {

// Alerts as modal GTK windows over the application's window. A test (or an
// unattended run) may answer them instead through an automatic answer.
class DesktopAlerts final : public Alerts {
public:
    using AutomaticAnswer = std::function<std::optional<AlertAnswer>(const AlertRequest&)>;

    void present(const AlertRequest& request, std::function<void(AlertAnswer)> completion) override;

    // Consulted before an alert is shown; an answer given is used at once.
    void setAutomaticAnswer(AutomaticAnswer answer) { automatic_ = std::move(answer); }

private:
    AutomaticAnswer automatic_;
};

}  // namespace pallad::platform

#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace pallad::platform {

// An Xvfb server of our own, for running without a display. Started only
// when no display is set; stopped on destruction.
class HeadlessDisplay {
public:
    // Starts Xvfb and sets DISPLAY when neither DISPLAY nor WAYLAND_DISPLAY
    // is set. Returns an error text when it could not.
    std::optional<std::string> startIfNeeded();
    ~HeadlessDisplay();

private:
    pid_t server_ = -1;
};

}  // namespace pallad::platform

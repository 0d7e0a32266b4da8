#pragma once

#include <optional>

#include "core/PLDPlugin.h"

namespace pallad {

// With the preference "suppresseslongpressgesture", takes long presses away
// from the page: no text selection, no link menu.
class PLDGestureHandler final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDGestureHandler";

    PLDGestureHandler() : PLDPlugin(kClassName) {}

    void pluginInitialize() override { applyLongPressFix(); }
    void applyLongPressFix();

    // The gesture installed, if any.
    const std::optional<platform::LongPressGesture>& lpgr() const { return lpgr_; }

private:
    std::optional<platform::LongPressGesture> lpgr_;
};

}  // namespace pallad

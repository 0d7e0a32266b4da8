#pragma once

#include "core/PLDPlugin.h"

namespace pallad {

// Makes the device vibrate once; answers nothing.
class PLDVibration final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDVibration";

    PLDVibration();

    void vibrate(const PLDInvokedUrlCommand& command);
};

}  // namespace pallad

#pragma once

#include "core/PLDPlugin.h"

namespace pallad {

// Lets the page show and hide the launch view; neither answers.
class PLDLaunchScreen final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDLaunchScreen";

    PLDLaunchScreen();

    void show(const PLDInvokedUrlCommand& command);
    void hide(const PLDInvokedUrlCommand& command);
};

}  // namespace pallad

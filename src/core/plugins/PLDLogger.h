#pragma once

#include "core/PLDPlugin.h"

namespace pallad {

// Lets the page write lines to the native log.
class PLDLogger final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDLogger";

    PLDLogger();

    // [level, message]: "LOG" writes the message alone, any other level
    // "<level>: <message>". Sends no result.
    void logLevel(const PLDInvokedUrlCommand& command);
};

}  // namespace pallad

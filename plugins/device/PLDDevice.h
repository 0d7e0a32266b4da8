#pragma once

#include <string>

#include "base/Json.h"
#include "core/PLDPlugin.h"

namespace pallad {

// Describes the device to the page: maker, model, system, an identifier of
// this installation of the application, the framework's version and
// whether the device is virtual.
class PLDDevice final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDDevice";

    PLDDevice();

    // Answers the device record.
    void getDeviceInfo(const PLDInvokedUrlCommand& command);

    Json deviceProperties() const;
    // The identifier kept under "PLDUUID"; made once from the machine's
    // identifier for this application, or at random where there is none.
    // Main thread only.
    static std::string uniqueAppInstanceIdentifier();
    static std::string palladVersion();
};

}  // namespace pallad

/*
 * Passes the page's vibrate action on to the platform's haptics, along with the main application
 * identifier.
 */
#include "PLDVibration.h"

#include "core/PLDBundle.h"
#include "platform/Platform.h"

namespace pallad {

PLDVibration::PLDVibration() : PLDPlugin(kClassName) { addAction("vibrate", &PLDVibration::vibrate); }

void PLDVibration::vibrate(const PLDInvokedUrlCommand&) {
    platform::haptics().vibrate(PLDBundle::mainAppIdentifier());
}

}  // namespace pallad

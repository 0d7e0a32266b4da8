/*
 * Answers a page's request for device details. The constructor binds the action name to
 * getDeviceInfo, which has deviceProperties merge the platform's description, the identifier and
 * the framework version into one JSON record, then sends it to the command's callback. The
 * identifier's fallback is an unlocked static shared by all instances.
 */
#include "PLDDevice.h"

#include <fmt/format.h>

#include "base/Log.h"
#include "base/Uuid.h"
#include "core/PLDBundle.h"
#include "core/PLDUserDefaults.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

// Stored identifiers are found by this key alone: after a change they would be made again, and a
// random one would differ.
constexpr std::string_view kIdentifierKey = "PLDUUID";

}  // namespace

PLDDevice::PLDDevice() : PLDPlugin(kClassName) { addAction("getDeviceInfo", &PLDDevice::getDeviceInfo); }

void PLDDevice::getDeviceInfo(const PLDInvokedUrlCommand& command) {
    // Without a delegate the record is not even built, and no result is sent.
    if (auto delegate = commandDelegate()) {
        delegate->sendPluginResult(PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK,
                                                                                         deviceProperties()),
                                   command.callbackId());
    }
}

Json PLDDevice::deviceProperties() const {
    const platform::DeviceDescription device = platform::application().device();
    Json record = Json::object();
    record["manufacturer"] = device.manufacturer;
    record["model"] = device.model;
    record["platform"] = device.platform;
    record["version"] = device.systemVersion;
    record["uuid"] = uniqueAppInstanceIdentifier();
    record["pallad"] = palladVersion();
    record["isVirtual"] = device.isVirtual;
    return record;
}

std::string PLDDevice::uniqueAppInstanceIdentifier() {
    // Made once per process when the store cannot keep it, so that the page
    // sees one identifier for as long as the application runs.
    static std::optional<std::string> unkept;
    const auto defaults = PLDUserDefaults::standardUserDefaults();
    // The stored value wins over the in-memory one; both are tried before anything new is made.
    if (auto stored = defaults->stringForKey(kIdentifierKey)) return *stored;
    if (unkept) return *unkept;
    std::optional<std::string> identifier = platform::application().vendorIdentifier(PLDBundle::mainAppIdentifier());
    if (!identifier) identifier = randomUuidText();
    if (!defaults->setObject(*identifier, kIdentifierKey)) {
        log("PLDDevice: the installation identifier could not be kept");
        unkept = identifier;
    }
    return *identifier;
}

std::string PLDDevice::palladVersion() { return fmt::format("{}.{}.{}", 7, 1, 1); }

}  // namespace pallad

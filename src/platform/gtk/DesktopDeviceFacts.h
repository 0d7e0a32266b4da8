#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Application.h"

namespace pallad::platform {

// What the machine's own files say of it, read under `root` ("/" on a real
// machine): the maker and model from the firmware's DMI table, then the
// device tree, then the kernel; the system from os-release; whether it is
// virtual from the CPU's hypervisor flag, the DMI vendor and the container
// markers. The screen scale is left at its default.
DeviceDescription readDeviceFacts(const std::filesystem::path& root);

// An identifier of this machine for one application, as machine-id(5) asks
// of anyone who needs one: the machine id never leaves, only a keyed hash
// (HMAC-SHA256 keyed with the machine id's 128 bits, over the application's
// identifier) shaped as a version-4 UUID in upper case. Nothing when
// `machineId` is not 32 hexadecimal digits (absent, empty, "uninitialized").
std::optional<std::string> vendorIdentifierFor(std::string_view machineId, std::string_view appIdentifier);

// The machine id from "etc/machine-id", or else the D-Bus copy, under
// `root`; a file that holds no valid id (an empty one) does not count.
std::optional<std::string> readMachineId(const std::filesystem::path& root);

}  // namespace pallad::platform

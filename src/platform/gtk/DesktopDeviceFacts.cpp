/*
 * Builds a description of the machine from small text files below a given root, and derives a
 * stable per-application identifier from the machine id. The file readers answer with nothing when
 * a source is absent or unhelpful, and `readDeviceFacts` chains them so that the first useful
 * source wins. Another directory can stand in for "/", but `uname` still reports the running
 * kernel whatever the root. The two identifier functions are separate steps: the text found by
 * `readMachineId` is what `vendorIdentifierFor` takes as its key.
 */
#include "platform/gtk/DesktopDeviceFacts.h"

#include <glib.h>
#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "base/Files.h"
#include "base/Uuid.h"

namespace pallad::platform {
namespace {

namespace fs = std::filesystem;

// Strips white space and NUL from both ends, since sysfs values end in a newline and device tree
// strings in a NUL. Text made only of these becomes empty.
std::string trimmed(std::string text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) || c == '\0'; };
    text.erase(std::find_if_not(text.rbegin(), text.rend(), isSpace).base(), text.end());
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isSpace));
    return text;
}

// 32 hexadecimal digits, as machine-id(5) writes them.
bool isMachineId(std::string_view text) {
    // `vendorIdentifierFor` relies on this length check when it indexes the digits in pairs. The
    // cast matters because `isxdigit` is undefined for negative values.
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Firmware fields that vendors leave at their placeholder say nothing.
bool saysSomething(const std::string& value) {
    // Compared whole and with case, which is why two spellings of the "filled by" text are listed.
    static const std::array<std::string_view, 8> placeholders = {
        "", "To Be Filled By O.E.M.", "To be filled by O.E.M.", "Default string", "System manufacturer",
        "System Product Name", "Not Specified", "None"};
    return std::find(placeholders.begin(), placeholders.end(), value) == placeholders.end();
}

// An unreadable field and a placeholder both give nothing, so the caller moves on to its next
// source.
std::optional<std::string> firmwareField(const fs::path& root, std::string_view name) {
    auto text = readFile(root / "sys/class/dmi/id" / name);
    if (!text) return std::nullopt;
    std::string value = trimmed(*text);
    if (!saysSomething(value)) return std::nullopt;
    return value;
}

// The device tree's model ("Raspberry Pi 4 Model B Rev 1.4") and the vendor
// prefix of its first compatible entry ("raspberrypi,4-model-b").
std::optional<std::string> deviceTreeModel(const fs::path& root) {
    for (const char* file : {"proc/device-tree/model", "sys/firmware/devicetree/base/model"}) {
        if (auto text = readFile(root / file); text && !trimmed(*text).empty()) return trimmed(*text);
    }
    return std::nullopt;
}

std::optional<std::string> deviceTreeVendor(const fs::path& root) {
    for (const char* file : {"proc/device-tree/compatible", "sys/firmware/devicetree/base/compatible"}) {
        auto text = readFile(root / file);
        if (!text) continue;
        // The file is a list of strings separated by NUL: "raspberrypi,4-model-b", NUL,
        // "brcm,bcm2711" is cut to its first entry and then gives "raspberrypi". Without a NUL,
        // `find` returns `npos` and the whole text is kept.
        const std::string first = text->substr(0, text->find('\0'));
        const auto comma = first.find(',');
        // An entry with no prefix before its comma does not count, and the next path is tried.
        if (comma != std::string::npos && comma > 0) return first.substr(0, comma);
    }
    return std::nullopt;
}

// os-release(5): KEY=value lines, values optionally quoted with shell escapes.
std::map<std::string, std::string> osRelease(const fs::path& root) {
    std::optional<std::string> text = readFile(root / "etc/os-release");
    // Read only when the first file cannot be; the two are not merged.
    if (!text) text = readFile(root / "usr/lib/os-release");
    std::map<std::string, std::string> fields;
    if (!text) return fields;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        // The size check keeps a lone quote from serving as both the opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            const char quote = value.front();
            std::string unquoted;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                // In double quotes a backslash is dropped and the next character taken as it
                // stands: the six characters "a\"b" give a"b. The bound keeps the skip from
                // landing on the closing quote.
                if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
                unquoted += value[i];
            }
            value = std::move(unquoted);
        }
        // A key that occurs twice keeps its last value.
        fields[line.substr(0, equals)] = value;
    }
    return fields;
}

bool hypervisorFlag(const fs::path& root) {
    std::ifstream in(root / "proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        // `rfind` at position 0 tests for a prefix. A processor whose listing has no "flags" line
        // ends up as false.
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string word; words >> word;) {
            if (word == "hypervisor") return true;
        }
        return false;  // every CPU lists the same flags
    }
    return false;
}

bool virtualFirmware(const std::string& vendor, const std::string& product) {
    static const std::array<std::string_view, 9> vendors = {
        "QEMU", "VMware, Inc.", "innotek GmbH", "Xen", "Bochs", "Parallels Software International Inc.",
        "Amazon EC2", "Google", "KVM"};
    // Either name is enough by itself. Both must match exactly, so a longer variant of a listed
    // name is not recognised.
    if (std::find(vendors.begin(), vendors.end(), vendor) != vendors.end()) return true;
    return product == "Virtual Machine" || product == "VirtualBox" || product == "KVM";
}

bool insideContainer(const fs::path& root) {
    std::error_code error;
    for (const char* marker : {".dockerenv", "run/.containerenv", "run/systemd/container"}) {
        // The `error_code` overload makes a marker that cannot be examined count as absent instead
        // of throwing.
        if (fs::exists(root / marker, error)) return true;
    }
    return false;
}

}  // namespace

DeviceDescription readDeviceFacts(const fs::path& root) {
    DeviceDescription description;
    struct utsname system{};
    const bool haveUname = uname(&system) == 0;

    const auto vendor = firmwareField(root, "sys_vendor");
    const auto product = firmwareField(root, "product_name");
    if (vendor) {
        description.manufacturer = *vendor;
    } else if (auto board = firmwareField(root, "board_vendor")) {
        description.manufacturer = *board;
    } else if (auto treeVendor = deviceTreeVendor(root)) {
        description.manufacturer = *treeVendor;
    }
    if (product) {
        description.model = *product;
    } else if (auto treeModel = deviceTreeModel(root)) {
        description.model = *treeModel;
    } else if (haveUname) {
        // The last resort is the kernel's architecture name, such as "x86_64".
        description.model = system.machine;
    }

    const auto release = osRelease(root);
    const auto field = [&release](const char* key) -> std::string {
        // An absent key reads as an empty string, so absent and empty fields take the same
        // fallback. A release file without VERSION_ID therefore yields the kernel release.
        auto found = release.find(key);
        return found == release.end() ? std::string() : found->second;
    };
    description.platform = !field("NAME").empty() ? field("NAME") : "Linux";
    description.systemVersion = !field("VERSION_ID").empty() ? field("VERSION_ID")
                                : haveUname                  ? system.release
                                                             : "";
    // Only the system vendor is tested here, not the board or device tree name that may have
    // filled in the manufacturer.
    description.isVirtual =
        hypervisorFlag(root) || virtualFirmware(vendor.value_or(""), product.value_or("")) || insideContainer(root);
    return description;
}

std::optional<std::string> readMachineId(const fs::path& root) {
    // An image's first boot, or a container, leaves the first one empty.
    for (const char* file : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
        // The content decides, not the file's presence: an invalid first file still lets the
        // second be tried.
        if (auto text = readFile(root / file); text && isMachineId(trimmed(*text))) return trimmed(*text);
    }
    return std::nullopt;
}

std::optional<std::string> vendorIdentifierFor(std::string_view machineId, std::string_view appIdentifier) {
    if (!isMachineId(machineId)) return std::nullopt;
    std::array<guchar, 16> key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Two digits make one byte: "a3" gives 10 * 16 + 3 = 163. The key is these 16 raw bytes,
        // not the text, so the case of the digits does not change the result. Any change to how
        // the key is formed would change the identifiers already in use.
        key[i] = static_cast<guchar>(g_ascii_xdigit_value(machineId[2 * i]) * 16 + g_ascii_xdigit_value(machineId[2 * i + 1]));
    }
    GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA256, key.data(), key.size());
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(appIdentifier.data()), static_cast<gssize>(appIdentifier.size()));
    std::array<guint8, 32> digest{};
    // Read and written by GLib: on entry it must hold the room in the buffer.
    gsize length = digest.size();
    g_hmac_get_digest(hmac, digest.data(), &length);
    g_hmac_unref(hmac);
    std::array<std::uint8_t, 16> bits{};
    // The digest has 32 bytes and a UUID 16, so the first half is kept.
    std::copy_n(digest.begin(), bits.size(), bits.begin());
    return versionFourUuidText(bits);
}

}  // namespace pallad::platform

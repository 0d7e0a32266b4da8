/*
 * Checks how facts about the device are read from system files, by laying out small file trees in
 * temporary folders and passing each folder as the root. Each tree holds just the files its case
 * needs, so what is absent matters as much as what is there: it shows which source is asked next
 * and what is said when none is left. The vendor identifier is tested apart from files, as a
 * function of a machine id and an application id.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <fstream>
#include <map>

#include "platform/gtk/DesktopDeviceFacts.h"
#include "support/TempBundle.h"
#include "support/UuidForm.h"

namespace pallad::test {
namespace {

namespace fs = std::filesystem;
using platform::readDeviceFacts;
using platform::vendorIdentifierFor;

// A machine's files under a folder of the test's own.
struct FakeRoot {
    // Lets a case list its files in braces. Empty braces arrive here too, as there is no default
    // constructor, and give a root without files.
    FakeRoot(std::initializer_list<std::pair<const std::string, std::string>> files)
        : FakeRoot(std::map<std::string, std::string>(files)) {}
    explicit FakeRoot(const std::map<std::string, std::string>& files) {
        for (const auto& [name, content] : files) {
            // A stream does not create missing folders. Names must be relative: with a leading
            // slash, the path operator would drop the temporary folder and point at the real file.
            fs::create_directories((dir.path() / name).parent_path());
            // Binary keeps the content byte for byte. The unnamed stream closes at the end of the
            // statement, so the file is complete before anything reads it.
            std::ofstream(dir.path() / name, std::ios::binary) << content;
        }
    }
    TempDir dir;
};

// The kernel's name for the hardware, such as "x86_64". It comes from a system call and not from a
// file, so a fake root cannot set it and the expected value has to be asked for.
std::string machine() {
    struct utsname system{};
    uname(&system);
    return system.machine;
}

TEST(DesktopDeviceFacts, MakerAndModelComeFromFirmwareThenDeviceTreeThenKernel) {
    // Device tree strings end in a NUL, which the explicit length keeps: "Other Board" is 11
    // characters, so 12 with it. Without the length, the string would stop before the NUL.
    const FakeRoot firmware{{"sys/class/dmi/id/sys_vendor", "LENOVO\n"},
                             {"sys/class/dmi/id/product_name", "20XW0055GE\n"},
                             {"proc/device-tree/model", std::string("Other Board\0", 12)}};
    auto facts = readDeviceFacts(firmware.dir.path());
    EXPECT_EQ(facts.manufacturer, "LENOVO");
    EXPECT_EQ(facts.model, "20XW0055GE");

    // Placeholders say nothing; the board's vendor, then the device tree, speak instead.
    const FakeRoot placeholders{{"sys/class/dmi/id/sys_vendor", "To Be Filled By O.E.M.\n"},
                                 {"sys/class/dmi/id/board_vendor", "ASRock\n"},
                                 {"sys/class/dmi/id/product_name", "Default string\n"},
                                 {"proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31)}};
    facts = readDeviceFacts(placeholders.dir.path());
    EXPECT_EQ(facts.manufacturer, "ASRock");
    EXPECT_EQ(facts.model, "Raspberry Pi 4 Model B Rev 1.4");

    // With no firmware files, the maker is what precedes the comma in the first "compatible"
    // entry: "raspberrypi,4-model-b" gives "raspberrypi". The second entry, "brcm,bcm2711", must
    // not leak in.
    const FakeRoot deviceTree{{"proc/device-tree/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31)},
                               {"proc/device-tree/compatible", std::string("raspberrypi,4-model-b\0brcm,bcm2711\0", 35)}};
    facts = readDeviceFacts(deviceTree.dir.path());
    EXPECT_EQ(facts.manufacturer, "raspberrypi");
    EXPECT_EQ(facts.model, "Raspberry Pi 4 Model B Rev 1.4");

    const FakeRoot nothing{};
    facts = readDeviceFacts(nothing.dir.path());
    EXPECT_EQ(facts.manufacturer, "unknown");
    EXPECT_EQ(facts.model, machine());
}

TEST(DesktopDeviceFacts, TheSystemComesFromOsRelease) {
    const FakeRoot quoted{{"etc/os-release", "# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n"}};
    auto facts = readDeviceFacts(quoted.dir.path());
    EXPECT_EQ(facts.platform, "Debian GNU/Linux");
    EXPECT_EQ(facts.systemVersion, "12");

    // Only the copy under usr/lib exists here. Single quotes are stripped like double ones, and a
    // bare value is taken as it is.
    const FakeRoot fallback{{"usr/lib/os-release", "NAME='Fedora Linux'\nVERSION_ID=41\n"}};
    facts = readDeviceFacts(fallback.dir.path());
    EXPECT_EQ(facts.platform, "Fedora Linux");
    EXPECT_EQ(facts.systemVersion, "41");

    // The file itself holds NAME="A \"quoted\" name"; the outer quotes and the backslashes go, the
    // inner quotes stay.
    const FakeRoot escaped{{"etc/os-release", "NAME=\"A \\\"quoted\\\" name\"\n"}};
    EXPECT_EQ(readDeviceFacts(escaped.dir.path()).platform, "A \"quoted\" name");

    const FakeRoot none{};
    EXPECT_EQ(readDeviceFacts(none.dir.path()).platform, "Linux");
}

TEST(DesktopDeviceFacts, VirtualMachinesAndContainersAreVirtual) {
    // One sign is enough for a machine to be virtual. The two Microsoft cases share a vendor that
    // also makes laptops, so there the product name decides. Container marker files count even
    // when empty.
    const struct {
        std::map<std::string, std::string> files;
        bool isVirtual;
    } cases[] = {
        {{{"proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu vme sse2 hypervisor lahf_lm\n"}}, true},
        {{{"proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu vme sse2 lahf_lm\n"}}, false},
        {{{"sys/class/dmi/id/sys_vendor", "QEMU\n"}}, true},
        {{{"sys/class/dmi/id/sys_vendor", "Microsoft Corporation\n"}, {"sys/class/dmi/id/product_name", "Virtual Machine\n"}}, true},
        {{{"sys/class/dmi/id/sys_vendor", "Microsoft Corporation\n"}, {"sys/class/dmi/id/product_name", "Surface Laptop 5\n"}}, false},
        {{{".dockerenv", ""}}, true},
        {{{"run/.containerenv", ""}}, true},
        {{{"run/systemd/container", "lxc\n"}}, true},
        {{}, false},
    };
    for (const auto& c : cases) {
        const FakeRoot root(c.files);
        EXPECT_EQ(readDeviceFacts(root.dir.path()).isVirtual, c.isVirtual) << c.files.begin()->first;
    }
}

TEST(DesktopDeviceFacts, TheVendorIdentifierIsAKeyedHashNeverTheMachineId) {
    const std::string machineId = "3d1219c7c4c5404aaa1f6d2a48adfda4";
    const auto notes = vendorIdentifierFor(machineId, "org.example.notes");
    ASSERT_TRUE(notes);
    EXPECT_TRUE(isUpperCaseVersionFourUuid(*notes)) << *notes;
    EXPECT_EQ(vendorIdentifierFor(machineId, "org.example.notes"), notes);
    EXPECT_NE(vendorIdentifierFor(machineId, "org.example.mail"), notes);
    // A single changed digit, the first, must give another identifier.
    EXPECT_NE(vendorIdentifierFor("0d1219c7c4c5404aaa1f6d2a48adfda4", "org.example.notes"), notes);
    // Nothing of the machine id shows through.
    std::string digits = *notes;
    // Without the dashes, a run of the id's digits that crosses a group boundary would be found
    // too. The search is in upper case because the identifier is.
    std::erase(digits, '-');
    EXPECT_EQ(digits.find("3D1219C7"), std::string::npos);
    // Upper- and lower-case hexadecimal are the same machine.
    EXPECT_EQ(vendorIdentifierFor("3D1219C7C4C5404AAA1F6D2A48ADFDA4", "org.example.notes"), notes);

    // Empty, not hexadecimal at all, 32 characters with a "z" at the end, and 31 digits: an id has
    // to be exactly 32 hexadecimal digits.
    for (const char* bad : {"", "uninitialized", "3d1219c7c4c5404aaa1f6d2a48adfdaz", "3d1219c7c4c5404aaa1f6d2a48adfda"}) {
        EXPECT_FALSE(vendorIdentifierFor(bad, "org.example.notes")) << bad;
    }
}

TEST(DesktopDeviceFacts, TheMachineIdIsReadFromItsFile) {
    const FakeRoot root{{"etc/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n"}};
    // The file's closing newline is not part of the id.
    EXPECT_EQ(platform::readMachineId(root.dir.path()), "3d1219c7c4c5404aaa1f6d2a48adfda4");
    // A first boot leaves the first one empty; the D-Bus copy speaks instead.
    const FakeRoot dbusCopy{{"etc/machine-id", ""}, {"var/lib/dbus/machine-id", "0d1219c7c4c5404aaa1f6d2a48adfda4\n"}};
    EXPECT_EQ(platform::readMachineId(dbusCopy.dir.path()), "0d1219c7c4c5404aaa1f6d2a48adfda4");
    const FakeRoot none{};
    EXPECT_FALSE(platform::readMachineId(none.dir.path()));
    const FakeRoot uninitialized{{"etc/machine-id", "uninitialized\n"}};
    EXPECT_FALSE(platform::readMachineId(uninitialized.dir.path()));
}

}  // namespace
}  // namespace pallad::test

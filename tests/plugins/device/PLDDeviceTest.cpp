/*
 * Tests the device plugin's information record and its installation identifier, then the vibration
 * plugin. The device fixture swaps the process-wide user defaults for a store of its own, because
 * a stored identifier wins and a new one is written there. Tests steer the outcome through the
 * simulated platform: its vendor identifier supplies the value when nothing is stored, and without
 * one a random UUID is made.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "PLDDevice.h"
#include "PLDVibration.h"
#include "core/PLDUserDefaults.h"
#include "platform/sim/CapturingLogSink.h"
#include "support/PluginHarness.h"
#include "support/TempBundle.h"
#include "support/UuidForm.h"

namespace pallad::test {
namespace {

class DevicePlugin : public ::testing::Test {
protected:
    // The standard defaults are shared by the whole process, so the destructor puts in a fresh
    // store to keep this test's identifier from the next one.
    DevicePlugin() { PLDUserDefaults::setStandardUserDefaults(defaults); }
    ~DevicePlugin() override {
        PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>());
        platform::CapturingLogSink::uninstall();
    }

    Json deviceInfo() {
        const auto results = device.call("getDeviceInfo");
        EXPECT_EQ(results.size(), 1u);
        // Avoids front() on an empty list; the null returned instead makes the caller's own checks
        // fail.
        if (results.empty()) return nullptr;
        EXPECT_EQ(results.front().status(), PLDCommandStatus_OK);
        EXPECT_FALSE(results.front().keepCallback());
        return results.front().message().value_or(nullptr);
    }

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    TempBundle bundle{{{"www/index.html", ""}, {"Info.plist", TempBundle::infoPlist("<key>CFBundleIdentifier</key><string>org.example.notes</string>")}}};
    std::shared_ptr<PLDUserDefaults> defaults = std::make_shared<PLDUserDefaults>();
    PluginHarness<PLDDevice> device{sim};
};

TEST_F(DevicePlugin, AnswersTheRecordInItsOrderWithTheMachinesFacts) {
    sim.application().vendorIdentifiers["org.example.notes"] = "0A1B2C3D-0000-4000-8000-000000000001";
    const Json info = deviceInfo();
    // Collected into a list because the order of the keys is part of what is checked, not just
    // their presence.
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"manufacturer", "model", "platform", "version", "uuid", "pallad", "isVirtual"}));
    EXPECT_EQ(info["manufacturer"], "Pallad");
    EXPECT_EQ(info["model"], "Simulated Device");
    EXPECT_EQ(info["platform"], "Simulated OS");
    EXPECT_EQ(info["version"], "17.0");
    EXPECT_EQ(info["uuid"], "0A1B2C3D-0000-4000-8000-000000000001");
    EXPECT_EQ(info["pallad"], "7.1.1");
    // A JSON boolean, not the number 1.
    EXPECT_TRUE(info["isVirtual"].is_boolean());
    EXPECT_EQ(info["isVirtual"], true);
}

TEST_F(DevicePlugin, TheIdentifierIsKeptAndAStoredOneWinsWhateverItsForm) {
    // No machine identity: a random one, kept for every later question.
    const Json first = deviceInfo()["uuid"];
    EXPECT_TRUE(isUpperCaseVersionFourUuid(first.get<std::string>())) << first;
    EXPECT_EQ(deviceInfo()["uuid"], first);
    EXPECT_EQ(defaults->stringForKey("PLDUUID"), first.get<std::string>());

    // Once stored, the machine's identifier no longer matters.
    sim.application().vendorIdentifiers["org.example.notes"] = "0A1B2C3D-0000-4000-8000-000000000001";
    EXPECT_EQ(deviceInfo()["uuid"], first);
    defaults->setObject("not a uuid at all", "PLDUUID");
    EXPECT_EQ(deviceInfo()["uuid"], "not a uuid at all");
}

TEST_F(DevicePlugin, TheIdentifierOutlivesTheProcessInTheDataFolder) {
    TempDir home;
    const auto file = home.path() / "defaults.json";
    PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>(file));
    const Json first = deviceInfo()["uuid"];
    // A second store on the same file stands for a restarted app: what it knows of the identifier
    // has to come from the disk.
    PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>(file));
    EXPECT_EQ(deviceInfo()["uuid"], first);
}

TEST_F(DevicePlugin, AnIdentifierTheStoreCannotKeepStaysTheSameWhileTheAppRuns) {
    TempDir home;
    const auto blocked = home.path() / "file";
    // A regular file where the store needs a folder: no path below it can be created, so saving
    // the identifier fails.
    std::ofstream(blocked) << "x";
    PLDUserDefaults::setStandardUserDefaults(std::make_shared<PLDUserDefaults>(blocked / "defaults.json"));
    const Json first = deviceInfo()["uuid"];
    EXPECT_TRUE(isUpperCaseVersionFourUuid(first.get<std::string>())) << first;
    EXPECT_EQ(deviceInfo()["uuid"], first);
    EXPECT_TRUE(logs->contains("PLDDevice: the installation identifier could not be kept"));
}

TEST(VibrationPlugin, VibratesForTheAppAndAnswersNothing) {
    platform::SimPlatform sim;
    TempBundle bundle{{{"www/index.html", ""}, {"Info.plist", TempBundle::infoPlist("<key>CFBundleIdentifier</key><string>org.example.notes</string>")}}};
    PluginHarness<PLDVibration> vibration{sim};
    // The arguments change nothing and no result is sent. What the simulated haptics record is the
    // bundle identifier from Info.plist.
    EXPECT_TRUE(vibration.call("vibrate", Json::array({"ignored", 500})).empty());
    EXPECT_EQ(sim.haptics().vibrations, std::vector<std::string>{"org.example.notes"});
}

}  // namespace
}  // namespace pallad::test

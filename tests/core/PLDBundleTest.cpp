/*
 * Checks how PLDBundle finds files, colours and translated strings, and how a plugin reaches the
 * resources in its own sub-bundle. A TempBundle lays out the files first, and the main bundle or
 * the plugin then looks them up, so it has to be built before either is asked. The last test opens
 * folders directly to see the errors.
 */
#include "core/PLDBundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/plugins/PLDLogger.h"
#include "support/ScopedEnvironment.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

TEST(PLDBundle, FindsResourcesButNeverOutsideItself) {
    TempBundle bundle({{"www/index.html", "x"}, {"www/img/logo.png", "x"}, {"Plugin.bundle/Info.plist", ""}});
    auto main = PLDBundle::mainBundle();
    // The three arguments are name, extension and folder. An empty extension means that the name
    // already carries its own.
    EXPECT_EQ(main->pathForResource("index.html", "", "www"), bundle.path() / "www" / "index.html");
    EXPECT_EQ(main->pathForResource("logo", "png", "www/img"), bundle.path() / "www" / "img" / "logo.png");
    // A folder counts as a resource too, not just a plain file.
    EXPECT_EQ(main->pathForResource("Plugin", "bundle"), bundle.path() / "Plugin.bundle");
    EXPECT_FALSE(main->pathForResource("missing.html", "", "www"));
    // Climbing out is refused whether the dots stand in the folder, as here, or in the name, as
    // below.
    EXPECT_FALSE(main->pathForResource("passwd", "", "../../../../etc"));
    EXPECT_FALSE(main->pathForResource("../www/index.html"));
}

TEST(PLDBundle, NamedColoursAndLocalizedStrings) {
    TempBundle bundle({
        {"Colors.plist", TempBundle::infoPlist("<key>BackgroundColor</key><string>#10A0ff</string>")},
        {"de.lproj/Localizable.plist", TempBundle::infoPlist("<key>Done</key><string>Fertig</string>")},
        {"Localizable.plist", TempBundle::infoPlist("<key>Done</key><string>Done!</string>")},
    });
    auto main = PLDBundle::mainBundle();
    EXPECT_EQ(main->namedColor("BackgroundColor"), "#10A0ff");
    EXPECT_FALSE(main->namedColor("Other"));
    ScopedEnvironment language("LC_ALL", "de_CH.UTF-8");
    // The region and encoding are left aside: de_CH.UTF-8 leads to de.lproj.
    EXPECT_EQ(main->localizedString("Done"), "Fertig");
    language.set("fr_FR.UTF-8");
    // There is no fr.lproj, so the table at the top of the bundle answers. A key that no table
    // holds comes back as its own text.
    EXPECT_EQ(main->localizedString("Done"), "Done!");
    EXPECT_EQ(main->localizedString("Missing"), "Missing");
}

TEST(PLDBundle, PluginsFindTheirOwnResources) {
    TempBundle bundle({
        {"PLDLogger.bundle/Localizable.plist", TempBundle::infoPlist("<key>Close</key><string>Shut</string>")},
        {"PLDLogger.bundle/close.png", "png"},
    });
    PLDLogger plugin;
    // The plugin's class name leads to PLDLogger.bundle, and a key missing there is again returned
    // unchanged.
    EXPECT_EQ(plugin.pluginLocalizedString("Close"), "Shut");
    EXPECT_EQ(plugin.pluginLocalizedString("Open"), "Open");
    EXPECT_EQ(plugin.pluginImageResource("close.png"), bundle.path() / "PLDLogger.bundle" / "close.png");
    EXPECT_FALSE(plugin.pluginImageResource("../Info.plist"));
}

TEST(PLDBundle, AMalformedInformationListIsAClearError) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "app");
    {
        // The stream is a temporary that is destroyed at the end of the statement, so the text is
        // on file before open reads it. The list is malformed because its key has no value.
        std::ofstream(dir.path() / "app" / "Info.plist") << "<plist><dict><key>a</key></plist>";
    }
    std::string error;
    EXPECT_FALSE(PLDBundle::open(dir.path() / "app", &error));
    // The message names the file and the line, which separates broken content from the missing
    // folder below.
    EXPECT_NE(error.find("Info.plist: line 1"), std::string::npos) << error;
    EXPECT_FALSE(PLDBundle::open(dir.path() / "nothing", &error));
    EXPECT_NE(error.find("is not a directory"), std::string::npos);
}

}  // namespace
}  // namespace pallad::test

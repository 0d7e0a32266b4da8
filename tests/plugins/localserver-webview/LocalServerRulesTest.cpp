/*
 * Checks the rules by which the app's own files are served from a local origin: how the origin is
 * built from the settings, which folder the app starts from, how file addresses are turned into
 * addresses under the origin, and which scripts tell the page about it. Most tests are tables of
 * input and expected result. The start folder tests work on real files, because a stored snapshot
 * counts only if it has a start page. Two tests join rules together: a persisted folder must be
 * chosen again at the next start, and a translated address must make the asset handler return the
 * very file it came from.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "LocalServerRules.h"
#include "VRLAssetHandler.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"
#include "support/TempBundle.h"

namespace pallad::localserver {
namespace {

namespace fs = std::filesystem;

// Scheme, host and the two joined as text. It equals what empty settings give, and most tests
// below use it.
const LocalOrigin kVorel{"vorel", "localhost", "vorel://localhost"};

TEST(LocalServerRules, OriginFromSchemeAndHostPreferences) {
    // The scheme is lowercased ("App" gives app) while the host keeps its case. http, https and
    // file are refused in whatever case they are written. After a leading letter a scheme may
    // contain digits, plus, minus and dots, so "my-app+v1.2" passes and "1app" does not. A host
    // with a port, path, user or non-ASCII letter falls back to localhost, and so does a value
    // that is not a string.
    const struct {
        Json settings;
        const char* text;
    } cases[] = {
        {Json::object(), "vorel://localhost"},
        {Json(), "vorel://localhost"},
        {{{"iosscheme", "https"}}, "vorel://localhost"},
        {{{"iosscheme", "HTTP"}}, "vorel://localhost"},
        {{{"iosscheme", "file"}}, "vorel://localhost"},
        {{{"iosscheme", "File"}}, "vorel://localhost"},
        {{{"iosscheme", "app"}}, "app://localhost"},
        {{{"iosscheme", "App"}}, "app://localhost"},
        {{{"iosscheme", "my-app+v1.2"}}, "my-app+v1.2://localhost"},
        {{{"hostname", "example.org"}}, "vorel://example.org"},
        {{{"hostname", "My-Host.local"}}, "vorel://My-Host.local"},
        {{{"iosscheme", "app"}, {"hostname", "example.org"}}, "app://example.org"},
        // Not a scheme: falls back.
        {{{"iosscheme", ""}}, "vorel://localhost"},
        {{{"iosscheme", "1app"}}, "vorel://localhost"},
        {{{"iosscheme", "-app"}}, "vorel://localhost"},
        {{{"iosscheme", "my app"}}, "vorel://localhost"},
        {{{"iosscheme", "app:"}}, "vorel://localhost"},
        {{{"iosscheme", "\xC3\xA4pp"}}, "vorel://localhost"},
        {{{"iosscheme", 7}}, "vorel://localhost"},
        // Not a host name: falls back.
        {{{"hostname", ""}}, "vorel://localhost"},
        {{{"hostname", "a b"}}, "vorel://localhost"},
        {{{"hostname", "host:8080"}}, "vorel://localhost"},
        {{{"hostname", "evil.org/path"}}, "vorel://localhost"},
        {{{"hostname", "user@host"}}, "vorel://localhost"},
        {{{"hostname", "h\xC3\xB6st"}}, "vorel://localhost"},
        {{{"hostname", true}}, "vorel://localhost"},
    };
    for (const auto& c : cases) EXPECT_EQ(localOrigin(c.settings).text, c.text) << c.settings;

    // Compares the separate fields too, since the table looks at the joined text alone.
    EXPECT_EQ(localOrigin({{"iosscheme", "App"}, {"hostname", "example.org"}}),
              (LocalOrigin{"app", "example.org", "app://example.org"}));
}

TEST(LocalServerRules, NewBinaryWhenEitherStoredVersionDiffers) {
    const BuildVersion current{"42", "1.2.0"};
    // Both stored versions must be present and equal to the current ones; an absent one counts as
    // different, so the empty record is a new binary. The snapshot's name has no say: without it
    // but with matching versions, the binary is still the old one.
    const struct {
        StoredDeploy stored;
        bool isNew;
    } cases[] = {
        {{"snap", "42", "1.2.0"}, false},
        {{std::nullopt, "42", "1.2.0"}, false},
        {{"snap", "41", "1.2.0"}, true},
        {{"snap", "42", "1.1.0"}, true},
        {{"snap", std::nullopt, "1.2.0"}, true},
        {{"snap", "42", std::nullopt}, true},
        {{}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNewBinary(c.stored, current), c.isNew)
            << c.stored.lastVersionCode.value_or("<absent>") << " " << c.stored.lastVersionName.value_or("<absent>");
    }
    // An empty stored value is a value: it matches an empty current one.
    EXPECT_FALSE(isNewBinary({std::nullopt, "", ""}, {"", ""}));
}

TEST(LocalServerRules, LastPathComponent) {
    // Trailing slashes are dropped before the last part is taken, so "snap7//" gives snap7 and "/"
    // gives nothing. Dots are not resolved: ".." comes back as it is, and whoever joins the result
    // to a folder has to refuse it.
    const std::pair<const char*, const char*> cases[] = {
        {"snap42", "snap42"}, {"a/b/snap7", "snap7"}, {"/x/snap7/", "snap7"}, {"snap7//", "snap7"},
        {"/", ""},           {"", ""},               {"..", ".."},         {"a/.", "."},
    };
    for (const auto& [path, last] : cases) EXPECT_EQ(lastPathComponent(path), last) << path;
}

// A bundle's www and a snapshots root in a real folder, where the snapshots
// root's parent also has a start page, so a ".." that slipped through would
// find one.
class StartFolder : public ::testing::Test {
protected:
    StartFolder() {
        for (const char* page : {"www/index.html", "snapshots/snap42/index.html", "snapshots/snap7/index.html",
                                 "snapshots/index.html", "index.html"}) {
            // The parent folder has to exist before the stream can create the file. The stream is
            // a temporary, so the page is written and closed by the end of its statement.
            fs::create_directories((dir.path() / page).parent_path());
            std::ofstream(dir.path() / page) << "page";
        }
        // A snapshot folder that exists but has no start page, to be told apart from "gone", which
        // does not exist.
        fs::create_directories(root / "empty");
    }

    StartFolderChoice choose(const std::optional<std::string>& stored, bool disabled = false, bool newBinary = false) {
        // The test for a start page is passed in as a function, so the rule itself does not touch
        // the disk. Here it looks into the real folder.
        return chooseStartFolder(www, root, stored, disabled, newBinary,
                                 [](const fs::path& folder) { return fs::exists(folder / "index.html"); });
    }

    // `dir` must stay first, as the two paths below are built from it.
    test::TempDir dir;
    fs::path www = dir.path() / "www";
    fs::path root = dir.path() / "snapshots";
};

TEST_F(StartFolder, ServesAStoredSnapshotOnlyWhenDeployingAnUnchangedBuild) {
    // Just the last part of the stored value counts: "/old/root/snap7/" leads to snap7 under the
    // present root, so a root that has moved does no harm. "." and ".." are refused although the
    // folders they lead to do have a start page. A log line appears when a stored name was
    // refused, not when there was none or when snapshots are off or outdated. "/" names nothing
    // but is not empty, so it is logged.
    const struct {
        std::optional<std::string> stored;
        bool disabled, newBinary;
        fs::path folder;
        bool logs;
    } cases[] = {
        {"snap42", false, false, root / "snap42", false},
        {"snap42", true, false, www, false},
        {"snap42", false, true, www, false},
        {"snap42", true, true, www, false},
        {"", false, false, www, false},
        {std::nullopt, false, false, www, false},
        {"a/b/snap7", false, false, root / "snap7", false},
        {"/old/root/snap7/", false, false, root / "snap7", false},
        {".", false, false, www, true},
        {"..", false, false, www, true},
        {"x/..", false, false, www, true},
        {"/", false, false, www, true},
        {"empty", false, false, www, true},
        {"gone", false, false, www, true},
    };
    for (const auto& c : cases) {
        const auto choice = choose(c.stored, c.disabled, c.newBinary);
        const auto label = c.stored.value_or("<absent>") + (c.disabled ? " disabled" : "") +
                           (c.newBinary ? " new binary" : "");
        EXPECT_EQ(choice.folder, c.folder) << label;
        EXPECT_EQ(choice.servesSnapshot, c.folder != www) << label;
        EXPECT_EQ(choice.logLine.has_value(), c.logs) << label;
    }
}

TEST_F(StartFolder, ARefusedSnapshotIsNamedInTheLogLine) {
    EXPECT_EQ(choose("gone").logLine,
              "Local server: the stored snapshot \"gone\" cannot be served; serving the app's own files");
    EXPECT_EQ(choose("..").logLine,
              "Local server: the stored snapshot \"..\" cannot be served; serving the app's own files");
}

TEST_F(StartFolder, PersistedValueNamesTheSnapshotOrNothing) {
    // A name is kept just for a direct child of the snapshots root, after the path has been
    // cleaned of "." and a trailing slash. The app's own folder, the root itself and a folder
    // further down give "". Since ".." is resolved too, root/snap42/.. is the root and gives "" as
    // well.
    const struct {
        fs::path basePath;
        const char* stored;
    } cases[] = {
        {root / "snap42", "snap42"},
        {root / "snap42" / "", "snap42"},
        {root / "." / "snap7", "snap7"},
        {www, ""},
        {root, ""},
        {root / "snap42" / "sub", ""},
        {root / ".." / "snap42", ""},
        {root / "snap42" / "..", ""},
        {dir.path() / "elsewhere" / "snap42", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(basePathToPersist(c.basePath, root), c.stored) << c.basePath;
    // A root written with a trailing slash must compare equal to one without.
    EXPECT_EQ(basePathToPersist(root / "snap1", root / ""), "snap1");
}

TEST_F(StartFolder, PersistedValueLeadsTheNextStartBackToTheSameFolder) {
    // The app's own folder is persisted as "", which the next start takes as no snapshot and so
    // serves without a log line. snap42 is persisted by name and found again under the root.
    for (const fs::path& served : {www, root / "snap42"}) {
        const auto next = choose(basePathToPersist(served, root));
        EXPECT_EQ(next.folder, served);
        EXPECT_EQ(next.logLine, std::nullopt) << served;
    }
}

TEST(LocalServerRules, FileURLsAreAddressedThroughTheOrigin) {
    const fs::path folder = "/app/www";
    const fs::path start = folder / "index.html";
    const struct {
        const char* request;
        const char* address;
    } cases[] = {
        {"file:///app/www/index.html", "vorel://localhost"},
        {"file:///app/www/index.html?q=1&r=a%20b#f", "vorel://localhost?q=1&r=a%20b#f"},
        {"file:///app/www/./index.html#top", "vorel://localhost#top"},
        {"file:///app/www/css/a%20b.css", "vorel://localhost/css/a%20b.css"},
        {"file:///app/www/page.html?x#y", "vorel://localhost/page.html?x#y"},
        {"file:///app/www/", "vorel://localhost/"},
        {"file:///app/www/%23tag%3F.html", "vorel://localhost/%23tag%3F.html"},
        {"file:///tmp/photo.jpg", "vorel://localhost/_app_file_/tmp/photo.jpg"},
        {"file:///tmp/a%20b.txt?v=2", "vorel://localhost/_app_file_/tmp/a%20b.txt?v=2"},
        {"file:///app/www/../secret.txt", "vorel://localhost/_app_file_/app/secret.txt"},
        {"file:///app/wwwx/a.js", "vorel://localhost/_app_file_/app/wwwx/a.js"},
        {"file:///app/index.html", "vorel://localhost/_app_file_/app/index.html"},
    };
    for (const auto& c : cases) {
        const auto request = URL::parse(c.request);
        ASSERT_TRUE(request) << c.request;
        EXPECT_EQ(localURLForFileURL(*request, start, folder, kVorel), c.address) << c.request;
        // The same folder with a trailing slash must give the same address.
        EXPECT_EQ(localURLForFileURL(*request, start, "/app/www/", kVorel), c.address) << c.request;
    }
    const LocalOrigin app{"app", "example.org", "app://example.org"};
    EXPECT_EQ(localURLForFileURL(*URL::parse("file:///app/www/a.js"), start, folder, app), "app://example.org/a.js");
}

TEST(LocalServerRules, AddressedFilesAreTheOnesTheAssetHandlerServes) {
    platform::SimPlatform sim;
    test::TempDir dir;
    // The names hold a space, a "#" and a non-ASCII letter. Left unescaped, the "#" would start a
    // fragment and cut the path short. The third file lies beside the served folder, so it has to
    // take the /_app_file_ way.
    for (const auto& [name, content] : std::map<std::string, std::string>{
             {"www/index.html", "start"}, {"www/sub dir/a #1.txt", "inside"}, {"outside ü.txt", "outside"}}) {
        fs::create_directories((dir.path() / name).parent_path());
        std::ofstream(dir.path() / name) << content;
    }
    const fs::path folder = dir.path() / "www";
    platform::SimWebView web;
    web.setURLSchemeHandler("vorel", std::make_shared<VRLAssetHandler>(folder.string(), "vorel"));

    for (const auto& [file, content] : std::map<fs::path, std::string>{{folder / "index.html", "start"},
                                                                        {folder / "sub dir" / "a #1.txt", "inside"},
                                                                        {dir.path() / "outside ü.txt", "outside"}}) {
        // The address goes from the rule straight to the handler, so the two must agree on
        // escaping and on the prefix for outside files. The body is compared as well as the
        // status, since the wrong file could also be answered with 200.
        const auto address = localURLForFileURL(URL::fileURL(file), folder / "index.html", folder, kVorel);
        const auto answer = web.request(address);
        ASSERT_TRUE(answer) << address;
        EXPECT_EQ(answer->status, 200) << address;
        EXPECT_EQ(answer->body, content) << address;
    }
}

TEST(LocalServerRules, PluginScriptNamesTheOriginInAJsonLiteral) {
    EXPECT_EQ(pluginScript("bridge();", kVorel), "bridge();\nwindow.WEBVIEW_SERVER_URL = \"vorel://localhost\";");
    // A source ending in a line comment does not swallow the statement.
    EXPECT_EQ(pluginScript("x() // end", kVorel), "x() // end\nwindow.WEBVIEW_SERVER_URL = \"vorel://localhost\";");

    const LocalOrigin odd{"a", R"(h"o'st\)", "a://h\"o'st\\\xE2\x80\xA8"};
    const std::string script = pluginScript("", odd);
    EXPECT_EQ(script, "\nwindow.WEBVIEW_SERVER_URL = \"a://h\\\"o'st\\\\\\u2028\";");
    // Cuts from the first double quote up to the closing semicolon, which is the 1 taken off the
    // length. Parsing the piece must give back the origin's text unchanged.
    const auto literal = script.substr(script.find('"'), script.size() - script.find('"') - 1);
    EXPECT_EQ(Json::parse(literal), odd.text);
}

TEST(LocalServerRules, KeyboardConfigOnlyWithTheKeyboardPlugin) {
    constexpr const char* kPrefix =
        "window.Vorel = window.Vorel || {};window.Vorel.keyboardPlugin=true;window.Vorel.keyboardResizes=";
    // Without the plugin there is no script at all, whatever the settings say.
    EXPECT_EQ(keyboardConfigScript(false, Json::object()), std::nullopt);
    EXPECT_EQ(keyboardConfigScript(false, {{"keyboardresize", "true"}}), std::nullopt);
    // Resizing is on unless it is clearly turned off. "FALSE" in capitals and the number 0 both
    // turn it off, while "maybe" is not understood and leaves it on, like an absent setting.
    const std::pair<Json, const char*> cases[] = {
        {Json::object(), "true"},
        {{{"keyboardresize", "true"}}, "true"},
        {{{"keyboardresize", "FALSE"}}, "false"},
        {{{"keyboardresize", 0}}, "false"},
        {{{"keyboardresize", "maybe"}}, "true"},
    };
    for (const auto& [settings, resizes] : cases) {
        EXPECT_EQ(keyboardConfigScript(true, settings), std::string(kPrefix) + resizes) << settings;
    }
}

TEST(LocalServerRules, FrameworkScriptLooksForItsFilesUnderTheOrigin) {
    const std::string lookup = "var pathPrefix = findPalladPath();";
    // The lookup is replaced wherever it occurs, here twice, by a literal made of the origin, the
    // folder's path and a closing slash. Later code can then append a file name directly.
    EXPECT_EQ(autoInjectedFrameworkScript("a();" + lookup + "b();\n" + lookup, kVorel, "/app/www"),
              "a();var pathPrefix = \"vorel://localhost/app/www/\";b();\n"
              "var pathPrefix = \"vorel://localhost/app/www/\";");
    EXPECT_EQ(autoInjectedFrameworkScript("none();", kVorel, "/app/www"), "none();");
    // The literal is escaped as JSON: the quote and the backslash from the origin get a backslash
    // each, while slashes and the apostrophe in the path stay as they are.
    EXPECT_EQ(autoInjectedFrameworkScript(lookup, {"a", "b", R"(a://"\)"}, "/it's"),
              R"(var pathPrefix = "a://\"\\/it's/";)");
}

TEST(LocalServerRules, SystemSchemesInAnyCase) {
    for (const char* scheme : {"tel", "mailto", "facetime", "sms", "maps", "TEL", "MailTo", "FaceTime"}) {
        EXPECT_TRUE(isHandedToSystem(scheme)) << scheme;
    }
    // The whole scheme has to match. "map" is too short, "smsto" and "facetime-audio" merely begin
    // with a listed name, and "tel:" still has its colon.
    for (const char* scheme : {"", "http", "https", "file", "vorel", "tel:", "map", "smsto", "facetime-audio"}) {
        EXPECT_FALSE(isHandedToSystem(scheme)) << scheme;
    }
}

}  // namespace
}  // namespace pallad::localserver

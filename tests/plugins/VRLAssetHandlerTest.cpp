/*
 * Runs an asset handler inside a simulated web view and checks the status, headers and body it
 * answers for each URL. The fixture writes a small tree into a temporary folder and gives the
 * handler only its site subfolder, so files beside that folder show where serving stops. Requests
 * pass through the web view to the handler registered for the scheme.
 */
#include "VRLAssetHandler.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/URL.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

class AssetHandler : public ::testing::Test {
protected:
    AssetHandler() {
        for (const auto& [name, content] : std::map<std::string, std::string>{
                 {"site/index.html", "<html>site</html>"}, {"site/app.js", "js()"}, {"site/a b.txt", "blank"},
                 {"site/clip.MP4", "mp4"}, {"other/index.html", "other"}, {"secret.txt", "secret"}}) {
            std::filesystem::create_directories((dir.path() / name).parent_path());
            std::ofstream(dir.path() / name) << content;
        }
        web.setURLSchemeHandler("vorel", handler);
    }
    platform::SimWebView::Answer get(const std::string& url) { return *web.request(url); }

    platform::SimPlatform sim;
    TempDir dir;
    // Built from dir, so dir has to stay declared above it. The constructor body writes the files
    // afterwards, so the site folder does not exist yet at this point.
    std::shared_ptr<VRLAssetHandler> handler =
        std::make_shared<VRLAssetHandler>((dir.path() / "site").string(), "vorel");
    platform::SimWebView web;
};

TEST_F(AssetHandler, ServesTheFolderItWasGiven) {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // A path without an extension, such as settings/profile, gets the index page, while
    // missing.png gets a 404. The type follows the extension even on a 404: app.js%00.png is
    // reported as image/png.
    const struct {
        std::string url;
        int status;
        const char* type;
        const char* body;
    } cases[] = {
        {"vorel://localhost/", 200, "text/html", "<html>site</html>"},
        {"vorel://localhost", 200, "text/html", "<html>site</html>"},
        {"vorel://localhost/settings/profile", 200, "text/html", "<html>site</html>"},
        {"vorel://localhost/app.js", 200, "text/javascript", "js()"},
        {"vorel://localhost/a%20b.txt", 200, "text/plain", "blank"},
        {"vorel://localhost/missing.png", 404, "image/png", ""},
        {"vorel://localhost/%2e%2e/secret.txt", 404, "text/plain", ""},
        {"vorel://localhost/app.js%00.png", 404, "image/png", ""},
        {"vorel://localhost/_app_file_" + URL::percentEncodePath((dir.path() / "secret.txt").string()) + "%00.png",
         404, "image/png", ""},
    };
    for (const auto& c : cases) {
        auto answer = get(c.url);
        EXPECT_EQ(answer.status, c.status) << c.url;
        EXPECT_EQ(answer.headers, (Headers{{"Content-Type", c.type}, {"Cache-Control", "no-cache"}})) << c.url;
        EXPECT_EQ(answer.body, c.body) << c.url;
    }
}

TEST_F(AssetHandler, RequestsOfAnotherSchemeAreNotServed) {
    // The handler was built for vorel, and app.js exists in its folder, so the 404 comes from the
    // scheme alone.
    platform::SimWebView other;
    other.setURLSchemeHandler("other", handler);
    auto answer = *other.request("other://localhost/app.js");
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.body, "");
}

TEST_F(AssetHandler, MediaAppFilesAndANewFolder) {
    auto media = get("vorel://localhost/clip.MP4");
    EXPECT_TRUE(media.plain);
    EXPECT_EQ(media.body, "mp4");
    auto local = get("vorel://localhost/_app_file_" + URL::percentEncodePath((dir.path() / "secret.txt").string()));
    EXPECT_EQ(local.body, "secret");
    // Swaps the folder on the live handler; the next request for the root already reads the other
    // index page.
    handler->setAssetPath((dir.path() / "other").string());
    EXPECT_EQ(get("vorel://localhost/").body, "other");
}

}  // namespace
}  // namespace pallad::test

#include "e2e/DesktopAppFixture.h"

#include <cstdio>

#include "base/Files.h"
#include "core/PLDAppDataHome.h"
#include "core/plugins/CorePlugins.h"
#include "platform/Platform.h"
#include "shell/AppDelegate.h"
#include "support/TestPlugins.h"
#include "web/WebPlugins.h"

namespace pallad::test {

std::filesystem::path checkoutPath(const std::string& relative) {
    return std::filesystem::path(PALLAD_SOURCE_DIR) / relative;
}

std::string checkoutFile(const std::string& relative) { return readFile(checkoutPath(relative)).value_or(""); }

std::filesystem::path buildFolderPath(const std::string& relative) {
    return std::filesystem::path(PALLAD_BUILD_DIR) / relative;
}

std::string palladScript() { return checkoutFile("js/pallad.js"); }

DesktopAppFixture::DesktopAppFixture() {
    registerCorePluginClasses();
    registerWebPluginClasses();
    registerTestPluginClasses();
    PLDAppDataHome::setCurrent(PLDAppDataHome::open(dataHome.path()));
}

DesktopAppFixture::~DesktopAppFixture() {
    app.reset();
    PLDAppDataHome::setCurrent(std::nullopt);
    platform::CapturingLogSink::uninstall();
}

std::string DesktopAppFixture::bridgePage(const std::string& body) {
    return R"(<!doctype html><html><head><meta charset="utf-8"><script src="pallad.js"></script><script>
function report(value) { console.log('RESULT ' + JSON.stringify(value)); }
function done() { setTimeout(function () { window.close(); }, 50); }
function here() { return location.href.replace(/^.*\//, ''); }
document.addEventListener('deviceready', function () {
  var exec = pallad.require('pallad/exec');
  )" + body + R"(
});
</script></head><body>e2e</body></html>)";
}

void DesktopAppFixture::makeBundle(const std::string& config, const std::string& page,
                                   std::map<std::string, std::string> files) {
    files["config.xml"] = "<widget><feature name='Echo'><param name='ios-package' value='TestEchoPlugin'/></feature>" +
                          config + "</widget>";
    files["Info.plist"] = TempBundle::infoPlist("<key>CFBundleDisplayName</key><string>E2E</string>");
    files["www/index.html"] = page;
    files["www/pallad.js"] = palladScript();
    bundle = std::make_unique<TempBundle>(files);
}

int DesktopAppFixture::run(double seconds) {
    const auto timeout =
        platform::timers().schedule("e2e time-out", seconds, [] { platform::application().terminate(99); });
    app = std::make_shared<AppDelegate>();
    const int status = PLDApplicationMain(app);
    platform::timers().cancel(timeout);
    return status;
}

void DesktopAppFixture::onReported(std::size_t count, std::function<void()> action) {
    pending_.push_back({count, std::move(action)});
}

int DesktopAppFixture::runUntilReported(std::size_t count) {
    onReported(count, [] { platform::application().terminate(0); });
    watch();
    const int status = run();
    platform::timers().cancel(watcher_);
    return status;
}

void DesktopAppFixture::watch() {
    watcher_ = platform::timers().schedule("watch the results", 0.05, [this] {
        const auto reported = results().size();
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (reported < it->first) {
                ++it;
                continue;
            }
            auto action = std::move(it->second);
            it = pending_.erase(it);
            action();
        }
        watch();
    });
}

void DesktopAppFixture::TearDown() {
    if (HasFailure())
        for (const auto& line : logs->lines()) std::printf("  log: %s\n", line.c_str());
}

std::vector<std::string> DesktopAppFixture::results() const {
    std::vector<std::string> out;
    for (const auto& line : logs->lines()) {
        const auto at = line.find("RESULT ");
        if (line.rfind("[page ", 0) == 0 && at != std::string::npos) out.push_back(line.substr(at + 7));
    }
    return out;
}

std::vector<Json> DesktopAppFixture::reported(const std::string& key) const {
    std::vector<Json> values;
    for (const auto& text : results()) {
        const Json value = Json::parse(text, nullptr, false);
        if (value.is_object() && value.contains(key)) values.push_back(value[key]);
    }
    return values;
}

}  // namespace pallad::test

/*
 * Prepares, runs and observes the application for the end-to-end tests. The constructor registers
 * plugins and opens a temporary data home, makeBundle writes the files, and run starts the
 * application in this process and blocks until it ends. Pages answer through console lines, which
 * the capturing log keeps and the result methods filter out again. A timer can watch these results
 * during a run and trigger actions, while runProgram starts the built executable as a separate
 * process instead.
 */
#include "e2e/DesktopAppFixture.h"

#include <gio/gio.h>

#include <csignal>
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

// A file that cannot be read gives an empty string, not an error.
std::string checkoutFile(const std::string& relative) { return readFile(checkoutPath(relative)).value_or(""); }

std::filesystem::path buildFolderPath(const std::string& relative) {
    return std::filesystem::path(PALLAD_BUILD_DIR) / relative;
}

std::string palladScript() { return checkoutFile("js/pallad.js"); }

std::vector<std::string> runProgram(const std::vector<std::string>& arguments,
                                    const std::function<bool(const std::string& line)>& finished,
                                    const std::map<std::string, std::string>& environment) {
    // The program is expected in the folder of the running test executable, whatever the working
    // directory is.
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "pallad";
    // The array only borrows its pointers, so program and arguments must stay unchanged until the
    // process is spawned; the null at the end marks where the list stops.
    std::vector<const char*> argv{program.c_str(), "run"};
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_PIPE);
    for (const auto& [name, value] : environment) {
        g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    }
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!process) {
        // This records the failure without leaving the function, which has to return a value.
        ADD_FAILURE() << "cannot start " << program << ": " << error->message;
        g_error_free(error);
        return {};
    }
    GDataInputStream* stream = g_data_input_stream_new(g_subprocess_get_stderr_pipe(process));
    std::vector<std::string> lines;
    bool stopped = false;
    // Reading goes on after the stop signal until the stream ends, so lines written during
    // shutdown are returned too. The callback is not asked again once it has said yes.
    while (char* line = g_data_input_stream_read_line_utf8(stream, nullptr, nullptr, nullptr)) {
        lines.emplace_back(line);
        g_free(line);
        if (!stopped && finished(lines.back())) {
            stopped = true;
            g_subprocess_send_signal(process, SIGTERM);
        }
    }
    g_subprocess_wait(process, nullptr, nullptr);
    g_object_unref(stream);
    g_object_unref(process);
    return lines;
}

std::optional<std::string> resultIn(const std::string& line) {
    const auto at = line.find("RESULT ");
    // The line must start with the page prefix, so a native log line that happens to contain the
    // word is not taken. The 7 below is the length of "RESULT " with its space: "[page x] RESULT
    // 5" gives "5".
    if (line.rfind("[page ", 0) != 0 || at == std::string::npos) return std::nullopt;
    return line.substr(at + 7);
}

DesktopAppFixture::DesktopAppFixture() {
    registerCorePluginClasses();
    registerWebPluginClasses();
    registerTestPluginClasses();
    // The home must be set before the next statement reads it back, because the pointer is used
    // unchecked.
    PLDAppDataHome::setCurrent(PLDAppDataHome::open(dataHome.path()));
    const auto* home = PLDAppDataHome::current();
    desktop.views().keepWebsiteDataIn(home->websiteData(), home->websiteCaches());
}

DesktopAppFixture::~DesktopAppFixture() {
    // The application goes first, while the data home and the log it may use are still in place.
    app.reset();
    PLDAppDataHome::setCurrent(std::nullopt);
    platform::CapturingLogSink::uninstall();
}

// The body becomes part of the deviceready handler, so it can use exec and the helper functions
// directly. The window closes 50 ms after done is called, which leaves time for work already under
// way.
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
    // These four entries are written over the caller's map, so a caller's file of the same name is
    // replaced.
    files["config.xml"] = "<widget><feature name='Echo'><param name='ios-package' value='TestEchoPlugin'/></feature>" +
                          config + "</widget>";
    files["Info.plist"] = TempBundle::infoPlist("<key>CFBundleDisplayName</key><string>E2E</string>");
    files["www/index.html"] = page;
    files["www/pallad.js"] = palladScript();
    bundle = std::make_unique<TempBundle>(files);
}

int DesktopAppFixture::run(double seconds) {
    // The time-out ends the application with 99, which tells it from a normal close. It is
    // cancelled after the run so that it cannot end a later one.
    const auto timeout =
        platform::timers().schedule("e2e time-out", seconds, [] { platform::application().terminate(99); });
    app = std::make_shared<AppDelegate>();
    const int status = PLDApplicationMain(app);
    platform::timers().cancel(timeout);
    return status;
}

void DesktopAppFixture::onReported(std::size_t count, std::function<void()> action) {
    // This only queues the action; the queue is looked at while runUntilReported is running, not
    // during a plain run.
    pending_.push_back({count, std::move(action)});
}

int DesktopAppFixture::runUntilReported(std::size_t count) {
    onReported(count, [] { platform::application().terminate(0); });
    watch();
    const int status = run();
    // Each tick schedules the next one and stores its id, so this cancels the timer that is
    // pending at the end.
    platform::timers().cancel(watcher_);
    return status;
}

void DesktopAppFixture::watch() {
    watcher_ = platform::timers().schedule("watch the results", 0.05, [this] {
        const auto reported = results().size();
        for (auto it = pending_.begin(); it != pending_.end();) {
            // The count is a minimum: if three results arrive between two ticks, an action waiting
            // for two still runs. Actions that are due in the same tick run in the order they were
            // added.
            if (reported < it->first) {
                ++it;
                continue;
            }
            // The action is moved out first because erasing destroys the entry that holds it.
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
        if (auto result = resultIn(line)) out.push_back(std::move(*result));
    }
    return out;
}

std::vector<Json> DesktopAppFixture::reported(const std::string& key) const {
    std::vector<Json> values;
    for (const auto& text : results()) {
        // Parsing is told not to throw; text that is not JSON gives a discarded value, which is no
        // object and is skipped. With the key "a", the reports {"a":1} and [2] give just 1.
        const Json value = Json::parse(text, nullptr, false);
        if (value.is_object() && value.contains(key)) values.push_back(value[key]);
    }
    return values;
}

}  // namespace pallad::test

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "core/PLDAppDelegate.h"
#include "platform/Timers.h"
#include "platform/gtk/DesktopPlatform.h"
#include "platform/sim/CapturingLogSink.h"
#include "support/TempBundle.h"

namespace pallad::test {

// A file of this checkout, by its path in it ("js/wk-plugin.js"): where it
// lies, and its content.
std::filesystem::path checkoutPath(const std::string& relative);
std::string checkoutFile(const std::string& relative);
// A path in the build folder, for what tests make once and keep.
std::filesystem::path buildFolderPath(const std::string& relative);
// The page side of the bridge as it stands in this checkout.
std::string palladScript();

// Runs the application program, `pallad run` with `arguments`, with
// `environment` added to this process's, until `finished` says so of a line
// of its standard error (the program is then stopped) or it ends by itself.
// Every line of its standard error, in order.
std::vector<std::string> runProgram(const std::vector<std::string>& arguments,
                                    const std::function<bool(const std::string& line)>& finished,
                                    const std::map<std::string, std::string>& environment = {});
// The text after "RESULT " of a page's console line, or nothing for another
// line.
std::optional<std::string> resultIn(const std::string& line);

// A bundle run in the real web view. The page reports through console lines
// (which reach the log) and ends the run with window.close().
class DesktopAppFixture : public ::testing::Test {
protected:
    DesktopAppFixture();
    ~DesktopAppFixture() override;

    // A bundle with `config` inside <widget> (TestEchoPlugin is mapped as
    // "Echo"), `page` as www/index.html (pallad.js beside it) and `files`.
    void makeBundle(const std::string& config, const std::string& page,
                    std::map<std::string, std::string> files = {});

    // A page that runs `body` once the bridge is ready, with `exec`, `report`
    // (logs "RESULT <json>"), `done` (closes the window) and `here` (the
    // page's file name with query and fragment).
    static std::string bridgePage(const std::string& body);
    // Runs the application until the page closes its window or `seconds`
    // pass; the exit status (99 on time-out).
    int run(double seconds = 20);

    // Runs `action` once the pages have reported `count` results.
    void onReported(std::size_t count, std::function<void()> action);
    // Runs until the window closes or the pages have reported `count`
    // results.
    int runUntilReported(std::size_t count);

    // A failed test shows the log.
    void TearDown() override;

    // The text after "RESULT " in the page's console lines, in order.
    std::vector<std::string> results() const;
    // The values under `key` of the objects the page reported, in order.
    std::vector<Json> reported(const std::string& key) const;

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::DesktopPlatform desktop;
    TempDir dataHome;
    std::unique_ptr<TempBundle> bundle;
    std::shared_ptr<PLDAppDelegate> app;

private:
    void watch();

    std::vector<std::pair<std::size_t, std::function<void()>>> pending_;
    platform::TimerId watcher_ = 0;
};

}  // namespace pallad::test

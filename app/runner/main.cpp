// pallad run APP_DIR [--headless] [--data-dir DIR] [--timeout SECONDS]
//                    [--screenshot FILE] [--open-url URL] [--preference NAME=VALUE]...
//                    [--pick FILE] [--answer-alerts LABEL]
// pallad create APP_DIR
//
// `run` starts an application bundle in a window. Every native log line and
// every page console message goes to standard error. `create` writes a new
// bundle that `run` starts at once. `--preference` sets a preference of the
// bundle's config.xml for this run (the file itself stays as it is). `--pick`
// answers every picture picker with FILE instead of showing it, and
// `--answer-alerts` presses the button LABEL of every alert that has one, for
// runs nobody watches.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CreateBundle.h"
#include "PreferenceOverrides.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDBundle.h"
#include "core/PLDUserDefaults.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "core/plugins/CorePlugins.h"
#include "AppleSignInPlugins.h"
#include "BadgePlugins.h"
#include "CameraPlugins.h"
#include "DevicePlugins.h"
#include "FilePlugins.h"
#include "GoogleSignInPlugins.h"
#include "HttpPlugins.h"
#include "InAppBrowserPlugins.h"
#include "KeyboardPlugins.h"
#include "LocalServerPlugins.h"
#include "NetworkPlugins.h"
#include "PushPlugins.h"
#include "StatusBarPlugins.h"
#include "SystemBrowserPlugins.h"
#include "ToastPlugins.h"
#include "VibrationPlugins.h"
#include "base/Files.h"
#include "base/Log.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopPlatform.h"
#include "base/CBoundary.h"
#include "platform/gtk/DesktopWebView.h"
#include "platform/gtk/GlibHandles.h"
#include "platform/gtk/HeadlessDisplay.h"
#include "platform/gtk/WindowPicture.h"
#include "shell/AppDelegate.h"
#include "web/WebPlugins.h"

namespace {

using namespace pallad;

constexpr const char* kUsage =
    "usage: pallad run APP_DIR [--headless] [--data-dir DIR] [--timeout SECONDS] [--screenshot FILE]\n"
    "                  [--open-url URL] [--preference NAME=VALUE]... [--pick FILE]\n"
    "                  [--answer-alerts LABEL]\n"
    "       pallad create APP_DIR\n";

struct Options {
    std::string appDir;
    bool headless = false;
    std::optional<std::string> dataDir;
    std::optional<double> timeout;
    std::optional<std::string> screenshot;
    std::optional<std::string> openURL;
    std::vector<runner::Preference> preferences;
    std::optional<std::string> pick;
    std::optional<std::string> alertAnswer;
};

std::optional<Options> parseArguments(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "run") return std::nullopt;
    Options options;
    options.appDir = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--data-dir") {
            if (!(options.dataDir = value())) return std::nullopt;
        } else if (arg == "--screenshot") {
            if (!(options.screenshot = value())) return std::nullopt;
        } else if (arg == "--open-url") {
            if (!(options.openURL = value())) return std::nullopt;
        } else if (arg == "--pick") {
            if (!(options.pick = value())) return std::nullopt;
        } else if (arg == "--answer-alerts") {
            if (!(options.alertAnswer = value())) return std::nullopt;
        } else if (arg == "--preference") {
            auto text = value();
            auto preference = text ? runner::parsePreference(*text) : std::nullopt;
            if (!preference) return std::nullopt;
            options.preferences.push_back(std::move(*preference));
        } else if (arg == "--timeout") {
            auto text = value();
            char* end = nullptr;
            const double seconds = text ? std::strtod(text->c_str(), &end) : 0;
            if (!text || end == text->c_str() || *end || seconds <= 0) return std::nullopt;
            options.timeout = seconds;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// How long a screenshot may wait for the window to be laid out.
constexpr gint64 kLongestScreenshotWait = 5 * G_USEC_PER_SEC;

// Saves a picture of the window as it stands when the application ends (its
// title bar, the page and whatever lies over it), so that a page that closes
// itself once it is done shows its finished state. A window with a layout
// pending draws nothing: the loop has stopped, so it is turned here until the
// window has been laid out.
void saveScreenshot(platform::DesktopPlatform& desktop, const std::string& file) {
    GtkWidget* window = desktop.application().windowWidget();
    auto picture = platform::renderWindow(window);
    for (const gint64 end = g_get_monotonic_time() + kLongestScreenshotWait;
         window && !picture && g_get_monotonic_time() < end;) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
        picture = platform::renderWindow(window);
    }
    if (!picture) {
        log("Screenshot failed: the window did not draw within {} seconds", kLongestScreenshotWait / G_USEC_PER_SEC);
    } else if (!gdk_texture_save_to_png(picture.get(), file.c_str())) {
        log("Screenshot failed: cannot write {}", file);
    } else {
        log("Screenshot saved to {}", file);
    }
}

// The bundle's config.xml with the preferences of the command line, written
// into the data home; its path, or nothing (and why) when it cannot be.
std::optional<std::string> configWithPreferences(const PLDBundle& bundle, const PLDAppDataHome& home,
                                                 const std::vector<runner::Preference>& preferences,
                                                 std::string& error) {
    const auto original = bundle.pathForResource("config.xml");
    const auto text = original ? readFile(*original) : std::nullopt;
    const auto changed = text ? runner::withPreferences(*text, preferences) : std::nullopt;
    if (!changed) {
        error = "the bundle has no config.xml with a <widget> to add preferences to";
        return std::nullopt;
    }
    const auto file = home.tmp() / "config.xml";
    if (auto failure = writeFileAtomically(file, *changed)) {
        error = "cannot write " + file.string() + ": " + *failure;
        return std::nullopt;
    }
    return file.string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "create") {
        if (auto failure = runner::createBundle(argv[2])) {
            std::fprintf(stderr, "pallad: %s\n", failure->c_str());
            return 1;
        }
        std::printf("Created %s. Start it with: pallad run %s\n", argv[2], argv[2]);
        return 0;
    }
    auto options = parseArguments(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    platform::HeadlessDisplay display;
    if (auto failure = platform::DesktopPlatform::initializeGtk(options->headless ? &display : nullptr)) {
        std::fprintf(stderr, "pallad: %s\n", failure->c_str());
        return 2;
    }

    std::string error;
    auto bundle = PLDBundle::open(options->appDir, &error);
    if (!bundle) {
        std::fprintf(stderr, "pallad: %s\n", error.c_str());
        return 2;
    }
    PLDBundle::setMainBundle(bundle);
    const std::string appId = bundle->appIdentifier();
    auto home = PLDAppDataHome::open(options->dataDir ? std::filesystem::path(*options->dataDir)
                                                      : PLDAppDataHome::defaultRoot(appId),
                                     &error);
    if (!home) {
        std::fprintf(stderr, "pallad: cannot create the data home: %s\n", error.c_str());
        return 2;
    }
    PLDAppDataHome::setCurrent(home);
    PLDUserDefaults::setStandardUserDefaults(
        std::make_shared<PLDUserDefaults>(home->library() / "Preferences" / "defaults.json"));

    platform::DesktopPlatform desktop;
    desktop.views().keepWebsiteDataIn(home->websiteData(), home->websiteCaches());
    // Interrupted or asked to stop, the application ends in order (status
    // 128 + the signal), so the display it started goes with it.
    for (int signal : {SIGINT, SIGTERM}) {
        g_unix_signal_add(
            signal,
            +[](gpointer number) noexcept -> gboolean {
                platform::application().terminate(128 + GPOINTER_TO_INT(number));
                return G_SOURCE_CONTINUE;
            },
            GINT_TO_POINTER(signal));
    }
    if (options->pick) desktop.mediaCapture().answerPickersWith(std::filesystem::absolute(*options->pick));
    if (options->alertAnswer) {
        desktop.alerts().setAutomaticAnswer(
            [label = *options->alertAnswer](const platform::AlertRequest& request) -> std::optional<platform::AlertAnswer> {
                for (std::size_t button = 0; button < request.buttons.size(); ++button) {
                    if (request.buttons[button].label == label) return platform::AlertAnswer{button, request.textField.value_or("")};
                }
                return std::nullopt;
            });
    }
    // Pages may want to know that nobody is watching (the demo ends itself).
    if (options->headless) desktop.views().addUserScriptForNewWebViews("window.PLD_HEADLESS = true;");
    registerCorePluginClasses();
    registerWebPluginClasses();
    registerHttpPluginClasses();
    registerFilePluginClasses();
    registerNetworkPluginClasses();
    registerDevicePluginClasses();
    registerBadgePluginClasses();
    registerVibrationPluginClasses();
    registerToastPluginClasses();
    registerStatusBarPluginClasses();
    registerInAppBrowserPluginClasses();
    registerSystemBrowserPluginClasses();
    registerKeyboardPluginClasses();
    registerLocalServerPluginClasses();
    registerCameraPluginClasses();
    registerGoogleSignInPluginClasses();
    registerAppleSignInPluginClasses();
    registerPushPluginClasses();

    if (options->timeout) {
        platform::timers().schedule("runner time-out", *options->timeout, [seconds = *options->timeout] {
            log("pallad: the application did not end within {} seconds", seconds);
            platform::application().terminate(3);
        });
    }
    auto app = std::make_shared<AppDelegate>();
    if (!options->preferences.empty()) {
        app->configFile = configWithPreferences(*bundle, *home, options->preferences, error);
        if (!app->configFile) {
            std::fprintf(stderr, "pallad: %s\n", error.c_str());
            return 2;
        }
    }
    if (options->openURL) {
        // As a deep link that starts the app: the request arrives right after launch.
        platform::mainQueue().post("open URL from the command line", [&desktop, url = *options->openURL] {
            desktop.application().openURL({url, std::nullopt});
        });
    }
    if (options->headless) {
        // The app's page ends a headless run by posting the exit status to
        // "palladHeadlessExit"; closing its window does too, but not every
        // engine lets its page close the window.
        platform::mainQueue().post("let the page end a headless run", [&app] {
            auto controller = app->viewController;
            auto engine = controller ? controller->webViewEngine() : nullptr;
            auto web = engine ? engine->engineWebView() : nullptr;
            if (!web) return;
            web->addScriptMessageHandler("palladHeadlessExit", [](Json status) {
                platform::application().terminate(status.is_number_integer() ? status.get<int>() : 0);
            });
        });
    }
    const int status = PLDApplicationMain(app);
    if (options->screenshot) saveScreenshot(desktop, *options->screenshot);
    app.reset();
    return status;
}

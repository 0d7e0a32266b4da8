/*
 * Drives an application from launch to exit. PLDApplicationMain installs the event and open-URL
 * handlers, then gives the platform's loop a launch step that calls the delegate's will-finish
 * method, the launch hooks and its did-finish method in turn. Later platform events go out through
 * the default notification center, which is how they reach their observers without this code
 * knowing them.
 */
#include "core/PLDAppDelegate.h"

#include <fmt/format.h>

#include "core/PLDLaunchHooks.h"
#include "core/PLDNotificationCenter.h"
#include "core/PLDViewController.h"
#include "base/Log.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

std::string_view notificationFor(platform::ApplicationEvent event) {
    // There is no default case, so a compiler that checks switches can point out an event added
    // without a notification.
    switch (event) {
        case platform::ApplicationEvent::WillResignActive: return PLDApplicationWillResignActiveNotification;
        case platform::ApplicationEvent::DidEnterBackground: return PLDApplicationDidEnterBackgroundNotification;
        case platform::ApplicationEvent::WillEnterForeground: return PLDApplicationWillEnterForegroundNotification;
        case platform::ApplicationEvent::DidBecomeActive: return PLDApplicationDidBecomeActiveNotification;
        case platform::ApplicationEvent::WillTerminate: return PLDApplicationWillTerminateNotification;
        case platform::ApplicationEvent::MemoryWarning: return PLDApplicationDidReceiveMemoryWarningNotification;
    }
    return {};
}

}  // namespace

bool PLDAppDelegate::applicationWillFinishLaunchingWithOptions(const Json&) {
    log("Orrin Pallad iOS platform version {} is starting.",
        fmt::format("{}.{}.{}", kVersionMajor, kVersionMinor, kVersionPatch));
    return true;
}

bool PLDAppDelegate::applicationDidFinishLaunchingWithOptions(const Json&) {
    auto& application = platform::application();
    window = application.createWindow(application.mainScreenBounds());
    // A controller set before this step is kept, which lets an application supply its own.
    if (!viewController) viewController = PLDViewController::create();
    try {
        // Loading comes before the window gets its content, so a fatal error ends start-up with
        // nothing shown but the error.
        viewController->viewDidLoad();
    } catch (const PLDFatalError& error) {
        log("{}", error.what());
        application.showFatalError(error.what());
        // Controller and window are released before the application is told to end, and the return
        // skips the appearance calls below, which need both.
        viewController.reset();
        window.reset();
        application.terminate(1);
        return true;
    }
    window->setContentView(viewController->view());
    // The two appearance calls enclose show(), so the controller hears of the change before and
    // after the window becomes visible.
    viewController->viewWillAppear();
    window->show();
    viewController->viewDidAppear();
    return true;
}

bool PLDAppDelegate::applicationOpenURLOptions(const std::optional<URL>& url, const Json& options) {
    if (!url) return false;
    Json info = Json::object();
    info["url"] = url->absoluteString();
    // Just these two options are copied, and one that is absent stays absent instead of becoming
    // null.
    for (const char* key : {"sourceApplication", "annotation"}) {
        if (auto it = options.find(key); it != options.end()) info[key] = *it;
    }
    auto& center = PLDNotificationCenter::defaultCenter();
    // The same opening is announced twice: first with the bare URL, then with an object such as
    // {"url": ..., "sourceApplication": ...}.
    center.post(PLDPluginHandleOpenURLNotification, nullptr, *url);
    center.post(PLDPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr, info);
    return true;
}

int PLDApplicationMain(std::shared_ptr<PLDAppDelegate> delegate) {
    auto& application = platform::application();
    application.setEventHandler([](platform::ApplicationEvent event) {
        PLDNotificationCenter::defaultCenter().post(notificationFor(event));
    });
    // The handler holds the delegate weakly so as not to extend its life; a request that comes
    // after its end is dropped. The launch step below holds it strongly.
    application.setOpenURLHandler([weak = std::weak_ptr(delegate)](const platform::OpenURLRequest& request) {
        auto self = weak.lock();
        if (!self) return;
        Json options = Json::object();
        if (request.sourceApplication) options["sourceApplication"] = *request.sourceApplication;
        self->applicationOpenURLOptions(URL::parse(request.url), options);
    });
    return application.run([delegate] {
        const Json options = Json::object();
        delegate->applicationWillFinishLaunchingWithOptions(options);
        // The configuration is read for the hooks only when there are some.
        auto& hooks = PLDLaunchHooks::shared();
        if (!hooks.empty()) {
            // Read after the will-finish step, so a configFile set there is the one the hooks see.
            const auto configuration = PLDViewController::configurationOf(delegate->configFile);
            hooks.run({options, configuration.settings, configuration.pluginsDict});
        }
        // The results of both launch methods are ignored: returning false does not stop the
        // launch.
        delegate->applicationDidFinishLaunchingWithOptions(options);
    });
}

}  // namespace pallad

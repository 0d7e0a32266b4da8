/*
 * Turns application and bridge notifications into virtual hook calls, finds resources in the
 * plugin's own bundle and dispatches page actions by name. The notification hooks start with
 * initWithWebViewEngine() and end at destruction; the base dispose() clears only the controller
 * and delegate links, leaving the subscriptions and the engine in place.
 */
#include "core/PLDPlugin.h"

#include "core/PLDBundle.h"
#include "core/PLDWebViewEngineProtocol.h"

namespace pallad {

PLDPlugin::PLDPlugin(std::string className) : className_(std::move(className)) {}

// The handlers capture a raw this, so they must leave the center before the object is gone.
PLDPlugin::~PLDPlugin() { PLDNotificationCenter::defaultCenter().removeObserver(this); }

void PLDPlugin::initWithWebViewEngine(const std::shared_ptr<PLDWebViewEngineProtocol>& engine) {
    auto& center = PLDNotificationCenter::defaultCenter();
    center.addObserver(this, PLDApplicationWillTerminateNotification, nullptr,
                       [this](const PLDNotification&) { onAppTerminate(); });
    center.addObserver(this, PLDApplicationDidReceiveMemoryWarningNotification, nullptr,
                       [this](const PLDNotification&) { onMemoryWarning(); });
    center.addObserver(this, PLDPluginHandleOpenURLNotification, nullptr,
                       [this](const PLDNotification& n) { handleOpenURL(n); });
    center.addObserver(this, PLDPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr,
                       [this](const PLDNotification& n) { handleOpenURLWithApplicationSourceAndAnnotation(n); });
    // Only navigations of this plugin's own web view reset it; without a web
    // view there is nothing to reset.
    if (auto webView = engine ? engine->engineWebView() : nullptr) {
        center.addObserver(this, PLDPluginResetNotification, webView.get(),
                           [this](const PLDNotification&) { onReset(); });
    }
    webViewEngine_ = engine;
}

void PLDPlugin::handleOpenURL(const PLDNotification&) {}

void PLDPlugin::handleOpenURLWithApplicationSourceAndAnnotation(const PLDNotification&) {}

void PLDPlugin::dispose() {
    viewController_.reset();
    commandDelegate_.reset();
}

std::shared_ptr<platform::WebView> PLDPlugin::webView() const {
    auto engine = webViewEngine();
    return engine ? engine->engineWebView() : nullptr;
}

std::string PLDPlugin::pluginLocalizedString(std::string_view key) const {
    auto main = PLDBundle::mainBundle();
    auto path = main ? main->pathForResource(className_, "bundle") : std::nullopt;
    auto bundle = path ? PLDBundle::open(*path) : nullptr;
    // A missing main bundle, a missing plugin bundle and one that does not open all end here with
    // the key itself as the text.
    return bundle ? bundle->localizedString(key) : std::string(key);
}

std::optional<std::filesystem::path> PLDPlugin::pluginImageResource(std::string_view name) const {
    auto main = PLDBundle::mainBundle();
    return main ? main->pathForResource(std::string(name), {}, className_ + ".bundle") : std::nullopt;
}

bool PLDPlugin::respondsToAction(std::string_view action) const { return actions_.find(action) != actions_.end(); }

void PLDPlugin::invokeAction(std::string_view action, const PLDInvokedUrlCommand& command) {
    // The name must be registered: the result of find() is used without a check against end().
    actions_.find(action)->second(command);
}

// Adding a name again replaces its earlier action, so a derived class can take over one its base
// added.
void PLDPlugin::addAction(std::string name, Action action) { actions_.insert_or_assign(std::move(name), std::move(action)); }

}  // namespace pallad

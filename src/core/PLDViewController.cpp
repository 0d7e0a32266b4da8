/*
 * Runs the application's main view: it reads the configuration, creates the web view engine and
 * the plugins, loads the start page and passes application events to the page as script.
 * initialize() has to come before viewDidLoad(), because it creates the root view that the launch
 * and web views are sized by and added to. viewDidLoad() loads the settings before anything else,
 * since the engine, the plugins and the URLs depend on them. Notifications drive the rest: a
 * loaded page reveals the web view and can hide the launch view, and activity changes become
 * document events.
 */
#include "core/PLDViewController.h"

#include "core/ColorText.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDBundle.h"
#include "core/PLDCommandDelegateImpl.h"
#include "core/PLDCommandQueue.h"
#include "core/PLDConfigParser.h"
#include "core/PLDNotificationCenter.h"
#include "core/PLDPlugin.h"
#include "core/PLDPluginClassTable.h"
#include "core/PLDStartPage.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "core/Preferences.h"
#include "base/Log.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

// In seconds; used in place of the 60 that a request has by default.
constexpr double kStartPageTimeout = 20;
// Both the default and the lower limit of the fade: a FadeSplashScreenDuration of 100 still fades
// for 250 milliseconds.
constexpr double kMinimumFadeMilliseconds = 250;
const platform::Color kDefaultBackground{255, 255, 255};

// Throws instead of returning null, so configFilePath() can use the bundle without a check.
std::shared_ptr<PLDBundle> requireMainBundle() {
    auto bundle = PLDBundle::mainBundle();
    if (!bundle) throw PLDFatalError("ERROR: no application bundle was opened.");
    return bundle;
}

// A setting that is present but not a string counts as missing and gives the fallback.
std::string stringSetting(const Json& settings, std::string_view key, const std::string& fallback) {
    auto value = palladSettingForKey(settings, key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

// A missing bundle, an unknown name and a text that is no colour all give nothing, which lets
// viewDidLoad() chain its defaults.
std::optional<platform::Color> namedColor(const char* name) {
    auto bundle = PLDBundle::mainBundle();
    auto text = bundle ? bundle->namedColor(name) : std::nullopt;
    return text ? colorFromHexText(*text) : std::nullopt;
}

}  // namespace

PLDViewController::PLDViewController() = default;

// The callback holds a plain `this`, so it depends on the destructor removing the observer before
// the object goes away.
void PLDViewController::subscribe(std::string_view notification, void (PLDViewController::*handler)()) {
    PLDNotificationCenter::defaultCenter().addObserver(this, notification, nullptr,
                                                       [this, handler](const PLDNotification&) { (this->*handler)(); });
}

void PLDViewController::initialize() {
    // A second run would subscribe every handler again and replace the queue and the delegate.
    if (initialized_) return;
    // weak_from_this() and shared_from_this() need a shared_ptr that already owns the controller,
    // so this work cannot be done in the constructor.
    commandQueue_ = std::make_shared<PLDCommandQueue>(weak_from_this());
    commandDelegate_ = std::make_shared<PLDCommandDelegateImpl>(shared_from_this());

    subscribe(PLDApplicationWillTerminateNotification, &PLDViewController::onAppWillTerminate);
    subscribe(PLDApplicationWillResignActiveNotification, &PLDViewController::onAppWillResignActive);
    subscribe(PLDApplicationDidBecomeActiveNotification, &PLDViewController::onAppDidBecomeActive);
    subscribe(PLDApplicationWillEnterForegroundNotification, &PLDViewController::onAppWillEnterForeground);
    subscribe(PLDApplicationDidEnterBackgroundNotification, &PLDViewController::onAppDidEnterBackground);
    subscribe(PLDPageDidLoadNotification, &PLDViewController::onWebViewPageDidLoad);
    subscribe(PLDApplicationDidReceiveMemoryWarningNotification, &PLDViewController::didReceiveMemoryWarning);

    static const std::map<std::string, int> orientations = {
        {"UIInterfaceOrientationPortrait", PLDOrientationPortrait},
        {"UIInterfaceOrientationPortraitUpsideDown", PLDOrientationPortraitUpsideDown},
        {"UIInterfaceOrientationLandscapeLeft", PLDOrientationLandscapeLeft},
        {"UIInterfaceOrientationLandscapeRight", PLDOrientationLandscapeRight},
    };
    if (auto bundle = PLDBundle::mainBundle()) {
        auto list = bundle->infoDictionary().find("UISupportedInterfaceOrientations");
        if (list != bundle->infoDictionary().end() && list->is_array()) {
            for (const Json& entry : *list) {
                // Entries that are not strings or not in the table are skipped without a message.
                auto it = entry.is_string() ? orientations.find(entry.get<std::string>()) : orientations.end();
                if (it != orientations.end()) supportedOrientations_.push_back(it->second);
            }
        }
    }
    // Portrait also stands in for a missing bundle and a missing list, so some orientation is
    // supported after initialize().
    if (supportedOrientations_.empty()) supportedOrientations_.push_back(PLDOrientationPortrait);

    view_ = platform::views().createView(platform::application().mainScreenBounds());
    initialized_ = true;
}

// The order matters. Notifications stop first so that no handler runs during teardown, then the
// command queue and the plugins are disposed of while the engine still exists. The engine is sent
// to a blank page before it is released. The null checks also cover a controller that was never
// initialized, such as the reader in configurationOf().
PLDViewController::~PLDViewController() {
    PLDNotificationCenter::defaultCenter().removeObserver(this);
    if (commandQueue_) commandQueue_->dispose();
    plugins_.disposeAll();
    if (webViewEngine_) webViewEngine_->loadHTMLString("about:blank", std::nullopt);
    plugins_.removeAll();
    // webView() asks the engine for its view, so the view must be detached before webViewEngine_
    // is reset.
    if (auto web = webView()) web->removeFromSuperview();
    webViewEngine_.reset();
}

// ---- start-up

void PLDViewController::viewDidLoad() {
    // Must come first: it sets the start page and folder, and gives plugins_ the names that
    // createStartupPlugins() works from.
    loadSettings();
    if (!launchView_) createLaunchView();
    // Done before the start-up plugins are created, so the engine is already in place when they
    // start.
    if (!webView()) createGapView();

    plugins_.createStartupPlugins();

    if (auto url = appUrl()) {
        loadStartPage(*url);
    } else {
        const std::string message =
            "ERROR: Start Page at '" + webFolder() + "/" + startPage.value_or("") + "' was not found.";
        log("{}", message);
        // The fallbacks go from rich to plain: the configured error page with the message in its
        // query, or else the message itself as a small HTML page.
        auto error = errorURL();
        auto errorPage = error ? error->resolve("?error=" + URL::percentEncodePath(message)) : std::nullopt;
        if (errorPage) {
            log("{}", errorPage->absoluteString());
            loadStartPage(*errorPage);
        } else if (webViewEngine_) {
            webViewEngine_->loadHTMLString("<html><body> " + message + " </body></html>", std::nullopt);
        }
    }

    // The launch colour falls back to the page colour and that one to white, so naming only
    // BackgroundColor colours both views.
    const platform::Color page = namedColor("BackgroundColor").value_or(kDefaultBackground);
    const platform::Color launch = namedColor("SplashScreenBackgroundColor").value_or(page);
    if (auto web = webView()) web->setBackgroundColor(page);
    if (launchView_) launchView_->setBackgroundColor(launch);
}

// Does nothing without an engine. The URL is passed twice because the start page is its own
// top-level document.
void PLDViewController::loadStartPage(const URL& url) {
    if (webViewEngine_) webViewEngine_->loadRequest({url, kStartPageTimeout, url});
}

// An absolute path is returned unchecked, and parseSettingsWithParser() tests that it exists. Any
// other name must be found in the main bundle, or this throws.
std::string PLDViewController::configFilePath() const {
    const std::string name = configFile.value_or("config.xml");
    if (std::filesystem::path(name).is_absolute()) return name;
    auto path = requireMainBundle()->pathForResource(name);
    if (!path) throw PLDFatalError("ERROR: " + name + " not found in the main bundle!");
    return path->string();
}

// Reads a configuration without starting an application: the temporary controller is never
// initialized, so it creates no views and subscribes to nothing. On a fatal error the caller gets
// a fresh parser and not one that is partly filled.
PLDConfigParser PLDViewController::configurationOf(const std::optional<std::string>& configFile) {
    PLDViewController reader;
    reader.configFile = configFile;
    PLDConfigParser parser;
    try {
        reader.parseSettingsWithParser(parser);
    } catch (const PLDFatalError&) {
        return PLDConfigParser();
    }
    return parser;
}

// A missing file and a syntax error throw, but a file that cannot be opened is only logged. The
// method then returns normally, and loadSettings() goes on with what an unfilled parser holds.
void PLDViewController::parseSettingsWithParser(PLDXMLParserDelegate& delegate) const {
    const std::string path = configFilePath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        throw PLDFatalError("ERROR: " + path +
                            " does not exist. Please run pallad-ios/bin/pallad_plist_to_config_xml path/to/project.");
    }
    XmlParseError error;
    switch (parseXmlFile(path, delegate, &error)) {
        case XmlParseOutcome::Parsed: return;
        case XmlParseOutcome::CannotOpen: log("Failed to initialize XML parser."); return;
        case XmlParseOutcome::SyntaxError:
            throw PLDFatalError("config.xml parse error line " + std::to_string(error.line) + " col " +
                                std::to_string(error.column));
    }
}

void PLDViewController::loadSettings() {
    PLDConfigParser parser;
    parseSettingsWithParser(parser);
    settings_ = std::move(parser.settings);
    // A start page set on the controller beforehand wins over the one in the configuration, and
    // "index.html" is used when neither names one.
    if (!startPage) startPage = parser.startPage.value_or("index.html");
    if (!wwwFolderName) wwwFolderName = "www";
    plugins_.configure(std::move(parser.pluginsDict), std::move(parser.startupPluginNames));
}

void PLDViewController::createLaunchView() {
    auto launch = platform::views().createView(view_->frame());
    // Starts fully transparent; showLaunchScreen(true) is what fades it in.
    launch->setAlpha(0);
    launch->setFillsSuperview(true);
    auto bundle = PLDBundle::mainBundle();
    auto storyboard = bundle ? bundle->infoString("UILaunchStoryboardName") : std::nullopt;
    // The launch screen named by the information list is a picture of that
    // name in the bundle, centred and as large as the launch view.
    auto picture = storyboard ? bundle->pathForResource(*storyboard, "png") : std::nullopt;
    // Without a picture the launch view stays a plain area, which viewDidLoad() colours later.
    if (picture) {
        auto image = platform::views().createImageView(*picture, view_->frame());
        image->setFillsSuperview(true);
        launch->addSubview(image);
    }
    launchView_ = launch;
    view_->addSubview(launch);
}

void PLDViewController::createGapView() {
    auto web = newPalladViewWithFrame(view_->frame());
    if (!web) return;
    // Stays hidden until onWebViewPageDidLoad(), so an empty web view is not seen while the page
    // loads.
    web->setHidden(true);
    web->setFillsSuperview(true);
    view_->addSubview(web);
    // viewDidLoad() has added the launch view by now, so the web view has to go to the back to lie
    // beneath it.
    view_->sendSubviewToBack(web);
}

// The cast gives null for a plugin that is not an engine, so a wrong class and an engine that
// refuses the frame both end as null for the caller to handle.
std::shared_ptr<PLDWebViewEngineProtocol> PLDViewController::initWebViewEngine(const std::string& className,
                                                                               platform::Rect bounds) {
    auto plugin = PLDPluginClassTable::shared().create(className);
    auto engine = std::dynamic_pointer_cast<PLDWebViewEngineProtocol>(plugin);
    if (!engine || !engine->initWithFrame(bounds)) return nullptr;
    return engine;
}

// Picks the engine in two steps, the preferred class and then the default one, and throws when the
// default fails too. With neither setting present both names are "PLDWebViewEngine".
std::shared_ptr<platform::View> PLDViewController::newPalladViewWithFrame(platform::Rect bounds) {
    const std::string defaultName = stringSetting(settings_, "PalladDefaultWebViewEngine", "PLDWebViewEngine");
    const std::string preferredName = stringSetting(settings_, "PalladWebViewEngine", defaultName);

    // For every engine and every web view of the application, the in-app
    // browser's included; the platform hears it before the first one exists.
    platform::views().allowWebInspection(palladBoolSettingForKey(settings_, "InspectableWebview", true));
    std::shared_ptr<PLDWebViewEngineProtocol> engine;
    if (PLDPluginClassTable::shared().contains(preferredName)) {
        engine = initWebViewEngine(preferredName, bounds);
        // A preferred engine that cannot load the start page is dropped here. The default engine
        // is not asked this question, as there is nothing left to fall back to.
        if (engine && !engine->canLoadRequest({appUrl(), kStartPageTimeout, {}})) engine.reset();
    }
    if (!engine) {
        engine = initWebViewEngine(defaultName, bounds);
        if (!engine) throw PLDFatalError("we expected the default web view engine to conform to the PLDWebViewEngineProtocol");
    }
    // Registered under the preferred name even when the default engine was chosen, so the
    // configured name stands for the engine in use.
    if (auto plugin = std::dynamic_pointer_cast<PLDPlugin>(engine)) registerPluginWithClassName(plugin, preferredName);
    webViewEngine_ = engine;
    return engine->engineWebView();
}

// ---- start URL and error URL

PLDStartPage PLDViewController::currentStartPage() const {
    // Built anew on each call, so a change of startPage counts from the next lookup on.
    return PLDStartPage(webFolder(), startPage.value_or("index.html"), stringSetting(settings_, "ErrorUrl", ""));
}

std::optional<URL> PLDViewController::appUrl() const { return currentStartPage().appUrl(); }

std::optional<URL> PLDViewController::errorURL() const { return currentStartPage().errorURL(); }

std::optional<std::string> PLDViewController::pathForResource(std::string_view path) const {
    return currentStartPage().pathForResource(path);
}

std::optional<std::string> PLDViewController::appScheme() const {
    return webViewEngine_ ? webViewEngine_->appScheme() : std::nullopt;
}

// Returns the first scheme of the first URL type and ignores the rest: types of
// [{"CFBundleURLSchemes": ["one", "two"]}] give "one".
std::optional<std::string> PLDViewController::appURLScheme() const {
    auto bundle = PLDBundle::mainBundle();
    if (!bundle) return std::nullopt;
    const Json& info = bundle->infoDictionary();
    auto types = info.find("CFBundleURLTypes");
    // The tests run from left to right, so [0] is reached only for an array that has an element.
    // The check of the schemes below works the same way.
    if (types == info.end() || !types->is_array() || types->empty() || !(*types)[0].is_object()) return std::nullopt;
    auto schemes = (*types)[0].find("CFBundleURLSchemes");
    if (schemes == (*types)[0].end() || !schemes->is_array() || schemes->empty() || !(*schemes)[0].is_string()) {
        return std::nullopt;
    }
    return (*schemes)[0].get<std::string>();
}

// ---- launch view

void PLDViewController::onWebViewPageDidLoad() {
    // Comes before the check of AutoHideSplashScreen, so the page is visible beneath the launch
    // view even when something else has to hide that view.
    if (auto web = webView()) web->setHidden(false);
    if (!palladBoolSettingForKey(settings_, "AutoHideSplashScreen", true)) return;
    const double delay = palladFloatSettingForKey(settings_, "SplashScreenDelay", 0);
    if (delay == 0) {
        showLaunchScreen(false);
        return;
    }
    // The setting is in milliseconds and the timer takes seconds, so 3000 waits for 3. The weak
    // pointer keeps the timer from prolonging the controller's life, and nothing happens if it is
    // gone by then.
    platform::timers().schedule("hide launch view after delay", delay / 1000, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->showLaunchScreen(false);
    });
}

void PLDViewController::showLaunchScreen(bool visible) {
    if (!launchView_) return;
    const double milliseconds =
        std::max(palladFloatSettingForKey(settings_, "FadeSplashScreenDuration", kMinimumFadeMilliseconds),
                 kMinimumFadeMilliseconds);
    launchView_->animateAlpha(visible ? 1 : 0, milliseconds / 1000, nullptr);
    // Focus moves as soon as the fade has been requested; no completion callback is passed to wait
    // for its end.
    if (!visible) {
        if (auto web = webView()) web->focus();
    }
}

// ---- lifecycle

bool PLDViewController::isUrlEmpty(const std::optional<URL>& url) {
    // "about:blank" counts as empty because an engine showing it has no page of the application.
    return !url || url->absoluteString().empty() || url->absoluteString() == "about:blank";
}

// Loads the start page again when the engine has no real page. True means that a load was
// requested; without an engine, with a page already present or with no usable start page the
// answer is false and nothing changes. The four activity handlers call this before they fire their
// event.
bool PLDViewController::checkAndReinitViewUrl() {
    if (!webViewEngine_ || !isUrlEmpty(webViewEngine_->url())) return false;
    auto url = appUrl();
    if (isUrlEmpty(url)) return false;
    loadStartPage(*url);
    return true;
}

void PLDViewController::onAppWillResignActive() {
    checkAndReinitViewUrl();
    // commandDelegate_ is used without a check because initialize() creates it before it
    // subscribes this handler; the three handlers below rely on the same order.
    commandDelegate_->evalJs("pallad.fireDocumentEvent('resign');", false);
}

void PLDViewController::onAppDidEnterBackground() {
    checkAndReinitViewUrl();
    commandDelegate_->evalJs("pallad.fireDocumentEvent('pause', null, true);", false);
}

void PLDViewController::onAppWillEnterForeground() {
    checkAndReinitViewUrl();
    commandDelegate_->evalJs("pallad.fireDocumentEvent('resume');");
}

void PLDViewController::onAppDidBecomeActive() {
    checkAndReinitViewUrl();
    commandDelegate_->evalJs("pallad.fireDocumentEvent('active');");
}

// Empties the temporary folder but keeps the folder itself. Without a data home there is nothing
// to do.
void PLDViewController::onAppWillTerminate() {
    const PLDAppDataHome* home = PLDAppDataHome::current();
    if (!home) return;
    std::error_code ec;
    // The overloads taking an error code end the loop on a folder that cannot be read, where the
    // others would throw during shutdown. Removal has its own error code, so one entry that cannot
    // be deleted is logged and the loop goes on.
    for (auto it = std::filesystem::directory_iterator(home->tmp(), ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::error_code removeError;
        std::filesystem::remove_all(it->path(), removeError);
        if (removeError) log("Failed to delete: {} (error: {})", it->path().string(), removeError.message());
    }
}

void PLDViewController::didReceiveMemoryWarning() {
    // Plugins can hold the purge back; it is then skipped for this warning and not retried here.
    if (!plugins_.delaysMemoryPurge()) platform::application().releaseMemory();
}

// ---- view lifecycle notifications

void PLDViewController::viewWillAppear() { PLDNotificationCenter::defaultCenter().post(PLDViewWillAppearNotification); }
void PLDViewController::viewDidAppear() { PLDNotificationCenter::defaultCenter().post(PLDViewDidAppearNotification); }
void PLDViewController::viewWillDisappear() {
    PLDNotificationCenter::defaultCenter().post(PLDViewWillDisappearNotification);
}
void PLDViewController::viewDidDisappear() {
    PLDNotificationCenter::defaultCenter().post(PLDViewDidDisappearNotification);
}
void PLDViewController::viewWillLayoutSubviews() {
    PLDNotificationCenter::defaultCenter().post(PLDViewWillLayoutSubviewsNotification);
}
void PLDViewController::viewDidLayoutSubviews() {
    PLDNotificationCenter::defaultCenter().post(PLDViewDidLayoutSubviewsNotification);
}
// The new size travels with the notification as a rectangle at the origin, of which only the width
// and height carry information.
void PLDViewController::viewWillTransitionToSize(double width, double height) {
    PLDNotificationCenter::defaultCenter().post(PLDViewWillTransitionToSizeNotification, nullptr,
                                                platform::Rect{0, 0, width, height});
}

// ---- orientations

unsigned PLDViewController::supportedInterfaceOrientations() const {
    // Orientation n sets bit n, so bit 0 stays clear: supporting 1 and 3 gives 2 + 8 = 10.
    unsigned mask = 0;
    for (int n = 1; n <= 4; ++n)
        if (supportsOrientation(n)) mask |= 1u << n;
    return mask;
}

bool PLDViewController::supportsOrientation(int orientation) const {
    return std::find(supportedOrientations_.begin(), supportedOrientations_.end(), orientation) !=
           supportedOrientations_.end();
}

// ---- views

std::shared_ptr<platform::View> PLDViewController::webView() const {
    // Null until createGapView() has set the engine, which is how viewDidLoad() tells whether a
    // web view still has to be made.
    return webViewEngine_ ? webViewEngine_->engineWebView() : nullptr;
}

}  // namespace pallad

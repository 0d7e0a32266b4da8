/*
 * Runs the platform web view for the app: creates it, applies the preferences, connects the page's
 * script to the command queue and decides which navigations load. initWithFrame() has to come
 * first, since pluginInitialize() does nothing without a web view. Whether assetsURL_ is set then
 * steers much of the rest: with it, file URLs are rewritten to the app's origin and that origin
 * loads without a plugin's consent; without it, file URLs load as they are. Navigation events come
 * back through the delegate methods, which ask the plugins, post notifications and replace a
 * failed page with the controller's error page.
 */
#include "web/PLDWebViewEngine.h"

#include "core/PLDCommandQueue.h"
#include "core/PLDNotificationCenter.h"
#include "core/PLDViewController.h"
#include "core/Preferences.h"
#include "base/TextCase.h"
#include "core/MainBundleText.h"
#include "web/PLDURLSchemeHandler.h"
#include "web/PLDWebViewUIDelegate.h"
#include "base/JsonParser.h"
#include "core/PLDCommandDelegateImpl.h"
#include "base/Log.h"
#include "platform/Platform.h"

namespace pallad {

PLDWebViewEngine::PLDWebViewEngine() : PLDPlugin(kClassName) {
    addAction("allowsBackForwardNavigationGestures", &PLDWebViewEngine::allowsBackForwardNavigationGestures);
}

// Registers no action, so an engine built on this one offers the swipe gesture command only if it
// adds it itself.
PLDWebViewEngine::PLDWebViewEngine(std::string className) : PLDPlugin(std::move(className)) {}

// engineWebView() hands out shared ownership, so the web view can outlive the engine. Both
// delegates are cleared because they may point to this object and to uiDelegate_, which go away
// with it.
PLDWebViewEngine::~PLDWebViewEngine() {
    if (!webView_) return;
    webView_->setNavigationDelegate(nullptr);
    webView_->setUIDelegate(nullptr);
}

bool PLDWebViewEngine::initWithFrame(platform::Rect frame) {
    webView_ = platform::views().createWebView(frame);
    if (!webView_) return false;
    webView_->setNavigationDelegate(this);
    return true;
}

namespace {

// The names of a page's feature announcement: a JSON array of texts, or its
// JSON text; anything else names nothing.
std::vector<std::string> pageFeaturesOf(const Json& body) {
    // A text body is parsed first, any other body is taken as it is. Both the array ["a", 1] and
    // the text of that array give just "a": entries that are not texts are skipped, and text that
    // does not parse gives an empty list.
    const auto parsed = body.is_string() ? parseJson(body.get<std::string>()) : std::optional<Json>(body);
    std::vector<std::string> names;
    if (!parsed || !parsed->is_array()) return names;
    for (const auto& name : *parsed) {
        if (name.is_string()) names.push_back(name.get<std::string>());
    }
    return names;
}

// Schemes the web view serves itself; none of them can take our handler.
bool isBuiltInScheme(const std::string& scheme) {
    // The comparison is exact, so the caller passes the scheme in lower case.
    static const char* const builtIn[] = {"http", "https", "file", "about", "data", "blob", "ws", "wss", "javascript"};
    for (const char* s : builtIn)
        if (scheme == s) return true;
    return false;
}

std::optional<std::string> textSetting(const Json& settings, std::string_view key) {
    auto value = palladSettingForKey(settings, key);
    // A value of another type counts as absent, so callers fall back to their default instead of
    // failing on the conversion.
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The settings both engines read alike.
void applySharedScrollAndGestureSettings(platform::WebViewSettings& settings, const Json& preferences) {
    settings.minimumFontSize = palladFloatSettingForKey(preferences, "MinimumFontSize", 0);
    settings.bounces = !palladBoolSettingForKey(preferences, "DisallowOverscroll", false);
    settings.allowsBackForwardNavigationGestures =
        palladBoolSettingForKey(preferences, "AllowBackForwardNavigationGestures", false);
}

}  // namespace

void PLDWebViewEngine::applyScrollAndGestureSettings(platform::WebViewSettings& settings,
                                                     const Json& preferences) const {
    // Only the link preview is set here rather than in the shared helper, so an engine that
    // overrides this method can treat it differently.
    applySharedScrollAndGestureSettings(settings, preferences);
    settings.allowsLinkPreview = palladBoolSettingForKey(preferences, "Allow3DTouchLinkPreview", true);
}

void PLDWebViewEngine::serveAppOrigin(std::string scheme, std::string origin) {
    appScheme_ = std::move(scheme);
    assetsURL_ = std::move(origin);
}

void PLDWebViewEngine::configureWebView(const Json& settings) {
    auto controller = viewController();
    auto scheme = textSetting(settings, "scheme");
    // No "scheme" text, or "file", leaves appScheme_, assetsURL_ and schemeHandler_ unset, which
    // is file-URL mode. The web view is used unchecked here because pluginInitialize() has already
    // returned if there is none.
    if (scheme && *scheme != "file" && controller) {
        if (isBuiltInScheme(lowercased(*scheme))) scheme = "app";
        serveAppOrigin(*scheme, *scheme + "://" + textSetting(settings, "hostname").value_or("localhost"));
        // assetsURL_ was filled by serveAppOrigin() on the line before, so that call has to stay
        // ahead of this one.
        webView_->addUserScript("window.PLD_ASSETS_URL = '" + *assetsURL_ + "';", false);
        schemeHandler_ = std::make_shared<PLDURLSchemeHandler>(controller);
        webView_->setURLSchemeHandler(*scheme, schemeHandler_);
    }
    webView_->applySettings(settingsFromPreferences(settings));
}

std::unique_ptr<platform::WebViewUIDelegate> PLDWebViewEngine::makeUIDelegate(const Json& settings) {
    auto controller = viewController();
    return std::make_unique<PLDWebViewUIDelegate>(mainBundleDisplayName(),
                                                  palladBoolSettingForKey(settings, "AllowNewWindows", false),
                                                  controller ? controller->view() : nullptr);
}

void PLDWebViewEngine::pluginInitialize() {
    if (!webView_) return;
    auto controller = viewController();
    const Json settings = controller ? controller->settings() : Json::object();

    configureWebView(settings);

    // The engine keeps ownership and the web view gets a bare pointer, so uiDelegate_ must stay
    // alive for as long as it is set there.
    uiDelegate_ = makeUIDelegate(settings);
    webView_->setUIDelegate(uiDelegate_.get());
    // A host controller that handles dialogs or navigations itself does so
    // in the engine's place.
    if (auto* dialogs = dynamic_cast<platform::WebViewUIDelegate*>(controller.get())) webView_->setUIDelegate(dialogs);
    // Replaces the delegate set in initWithFrame(). The engine's own navigation methods are then
    // no longer called by the web view directly. With no controller the cast gives null and the
    // engine stays in charge.
    if (auto* navigations = dynamic_cast<platform::WebViewNavigationDelegate*>(controller.get())) {
        webView_->setNavigationDelegate(navigations);
    }

    log("{} will reload WKWebView if required on resume", className());
    PLDNotificationCenter::defaultCenter().addObserver(this, PLDApplicationWillEnterForegroundNotification, nullptr,
                                                       [this](const PLDNotification&) { onAppWillEnterForeground(); });
    log("Using {}", webViewKind());

    // The page's bridge: every message runs at once, on the main thread.
    webView_->addScriptMessageHandler("pallad", [weak = weak_from_this()](Json body) {
        // The handler holds only a weak reference, so the web view does not keep its own engine
        // alive. A message that arrives after the engine or its controller is gone is dropped.
        auto self = weak.lock();
        auto host = self ? self->viewController() : nullptr;
        if (host) host->commandQueue()->executeBridgeMessage(std::move(body));
    });
    // What the page's script understands beyond the plain wire format: a list
    // of names, as JSON text; each announcement replaces the one before.
    webView_->addScriptMessageHandler("palladFeatures", [weak = weak_from_this()](Json body) {
        auto self = weak.lock();
        auto host = self ? self->viewController() : nullptr;
        if (!host || !host->commandDelegate()) return;
        // The address for byte results is worked out anew for each announcement and goes along
        // with the names. It is empty when the engine does not serve them.
        host->commandDelegate()->setPageFeatures(pageFeaturesOf(body),
                                                 std::static_pointer_cast<PLDWebViewEngine>(self)->byteResultsURL());
    });
}

std::optional<std::string> PLDWebViewEngine::byteResultsURL() const {
    // Both are needed: an engine that calls serveAppOrigin() but installs another handler has an
    // origin, yet nothing there that answers byte results.
    if (!schemeHandler_ || !assetsURL_) return std::nullopt;
    return *assetsURL_ + PLDByteResults::kPathPrefix;
}

std::optional<URL> PLDWebViewEngine::url() const {
    auto text = webView_ ? webView_->url() : std::nullopt;
    return text ? URL::parse(*text) : std::nullopt;
}

void PLDWebViewEngine::loadRequest(const PLDURLRequest& request) {
    if (!webView_ || !request.url) return;
    const URL& url = *request.url;
    // Addresses that are not files, and files in file-URL mode, go out unchanged with the caller's
    // timeout. Only a file URL with an app origin set is rewritten below, and that load uses a
    // fixed timeout of 60.
    if (!url.isFileURL() || !assetsURL_) {
        webView_->loadRequest({url.absoluteString(), request.timeoutInterval});
        return;
    }
    webView_->loadRequest({originAddressForFileURL(url), 60});
}

// The start page's own query and fragment are the request's already.
std::string PLDWebViewEngine::startPageName() const {
    auto controller = viewController();
    const std::string startPage = controller ? controller->startPage.value_or("index.html") : "index.html";
    // "index.html?x=1#top" gives "index.html". With neither mark present the search returns npos
    // and the whole name is kept.
    return startPage.substr(0, startPage.find_first_of("?#"));
}

std::optional<std::string> PLDWebViewEngine::startPageFile() const {
    auto controller = viewController();
    return controller ? controller->pathForResource(startPageName()) : std::nullopt;
}

// A file of the web folder is loaded through the app scheme instead.
std::string PLDWebViewEngine::originAddressForFileURL(const URL& url) const {
    const auto startFile = startPageFile();
    std::string rewritten = startFile && url.path() == *startFile ? *assetsURL_ + "/" + startPageName()
                                                                  : *assetsURL_ + URL::percentEncodePath(url.path());
    if (url.query()) rewritten += "?" + *url.query();
    if (url.fragment()) rewritten += "#" + *url.fragment();
    return rewritten;
}

void PLDWebViewEngine::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
    if (!webView_) return;
    webView_->loadHTMLString(html, baseURL ? std::optional(baseURL->absoluteString()) : std::nullopt);
}

void PLDWebViewEngine::evaluateJavaScript(const std::string& script, platform::ScriptCompletion completion) {
    if (webView_) webView_->evaluateJavaScript(script, std::move(completion));
}

bool PLDWebViewEngine::canLoadRequest(const PLDURLRequest&) const { return webView_ != nullptr; }

void PLDWebViewEngine::updateWithInfo(const PLDWebViewEngineInfo& info) {
    if (!webView_) return;
    // Each part of `info` is optional: a null handler or delegate, or missing preferences, leaves
    // what the web view already has. The delegates given here replace those set at start.
    for (const auto& [name, handler] : info.scriptMessageHandlers) {
        if (handler) webView_->addScriptMessageHandler(name, handler);
    }
    if (info.webViewPreferences) updateSettings(*info.webViewPreferences);
    if (info.navigationDelegate) webView_->setNavigationDelegate(info.navigationDelegate);
    if (info.uiDelegate) webView_->setUIDelegate(info.uiDelegate);
}

void PLDWebViewEngine::updateSettings(const Json& preferences) {
    if (!webView_) return;
    // Starts from the web view's current settings, so what the preferences do not touch here, such
    // as the user agent and the media types, is kept.
    auto settings = webView_->settings();
    applyScrollAndGestureSettings(settings, preferences);
    webView_->applySettings(settings);
}

bool PLDWebViewEngine::defaultResourcePolicyForURL(const URL& url) const {
    if (url.isFileURL()) return true;
    return assetsURL_ && lowercased(url.scheme() + "://" + url.host()) == lowercased(*assetsURL_);
}

// Plugins decide in the registry's order; the first "no" ends the walk.
bool PLDWebViewEngine::webViewShouldAllowNavigation(platform::WebView& webView,
                                                    const platform::NavigationAction& action) {
    const PLDURLRequest request{URL::parse(action.url), 60, URL::parse(action.mainDocumentURL)};
    // `answer` has three states: empty while no plugin has an opinion, true, or false. A yes does
    // not end the walk, so a later plugin can still refuse. If three plugins say nothing, yes and
    // no, the result is no and refusedBy is the third.
    std::shared_ptr<PLDPlugin> refusedBy;
    std::optional<bool> answer;
    auto controller = viewController();
    for (const auto& plugin : controller ? controller->pluginSnapshot() : std::vector<std::shared_ptr<PLDPlugin>>{}) {
        auto said = plugin->shouldOverrideLoadWithRequest(request, action.type);
        if (!said) continue;
        answer = said;
        if (*said) continue;
        refusedBy = plugin;
        break;
    }
    if (answer == true) return true;
    if (!answer && request.url && defaultResourcePolicyForURL(*request.url)) return true;
    // Only a navigation nobody decided about is announced to plugins as an address to open. One
    // that a plugin refused is dropped without that notification.
    if (!answer && request.url) {
        PLDNotificationCenter::defaultCenter().post(PLDPluginHandleOpenURLNotification, nullptr, *request.url);
    }
    // Equal addresses mean the main document itself was refused. A frame inside the page has
    // another address and is not reported as a start page failure.
    if (action.url == action.mainDocumentURL) {
        reportStartPageFailure(webView, action.url,
                               refusedBy ? "the navigation was refused by " + refusedBy->className()
                                         : "no plugin allows the navigation, and without one only file URLs and "
                                           "the app's own scheme load");
    }
    return false;
}

void PLDWebViewEngine::reportStartPageFailure(platform::WebView& webView, const std::string& url,
                                              const std::string& reason) {
    // Windows opened by the page are left out, and so is everything after the engine's own web
    // view has finished its first load.
    if (firstPageLoaded_ || &webView != webView_.get()) return;
    log("ERROR: The start page {} could not be shown: {}", url, reason);
}

void PLDWebViewEngine::webViewDidStartNavigation(platform::WebView& webView) {
    // The next page says for itself what it understands.
    if (auto host = viewController(); host && host->commandDelegate()) host->commandDelegate()->setPageFeatures({});
    PLDNotificationCenter::defaultCenter().post(PLDPluginResetNotification, &webView);
}

void PLDWebViewEngine::webViewDidFinishNavigation(platform::WebView& webView) {
    // A page finishing in a window the page opened does not count as the engine's first page.
    if (&webView == webView_.get()) firstPageLoaded_ = true;
    PLDNotificationCenter::defaultCenter().post(PLDPageDidLoadNotification, &webView);
}

// A load that was stopped or replaced did not fail: nothing is shown for it.
// The error page failing in its turn is not loaded again, or it would load
// itself for ever.
std::string PLDWebViewEngine::loadFailureMessage(const platform::NavigationError& error) {
    return "Failed to load webpage with error: " + error.description;
}

void PLDWebViewEngine::webViewDidFailNavigation(platform::WebView& webView, const platform::NavigationError& error) {
    if (error.cancelled) return;
    const std::string message = loadFailureMessage(error);
    log("{}", message);
    reportStartPageFailure(webView, webView.url().value_or("(unknown)"), error.description);
    auto controller = viewController();
    auto errorURL = controller ? controller->errorURL() : std::nullopt;
    // The message becomes the error page's "error" query, percent-encoded. Without a controller or
    // an error page, `page` stays empty and the failure is only logged.
    auto page = errorURL ? errorURL->resolve("?error=" + URL::percentEncodeFragment(message)) : std::nullopt;
    if (!page) return;
    // When the error names no address, the web view's current one stands in for it.
    const auto failed = URL::parse(error.url.empty() ? webView.url().value_or("") : error.url);
    // The query is left out of the comparison because it carries the error text and differs from
    // one failure to the next. errorURL can be dereferenced here, since `page` is set only when it
    // is.
    if (failed && failed->scheme() == errorURL->scheme() && failed->host() == errorURL->host() &&
        failed->path() == errorURL->path()) {
        log("The error page {} could not be shown either", errorURL->absoluteString());
        return;
    }
    log("{}", page->absoluteString());
    // Goes to the web view that failed, which may be a window the page opened, and straight to it
    // instead of through loadRequest(), so an error page with a file URL is not rewritten to the
    // app's origin.
    webView.loadRequest({page->absoluteString(), 60});
}

void PLDWebViewEngine::webViewWebContentProcessDidTerminate(platform::WebView& webView) { webView.reload(); }

platform::WebViewSettings PLDWebViewEngine::settingsFromPreferences(const Json& preferences) {
    platform::WebViewSettings settings;
    settings.allowsInlineMediaPlayback = palladBoolSettingForKey(preferences, "AllowInlineMediaPlayback", false);
    using platform::MediaTypes;
    const auto media = textSetting(preferences, "MediaTypesRequiringUserActionForPlayback");
    // An absent setting equals none of these words, so it ends in the last branch like an unknown
    // one: a log line, and the member keeps its initial value.
    if (media == "none") {
        settings.mediaTypesRequiringUserAction = MediaTypes::None;
    } else if (media == "audio") {
        settings.mediaTypesRequiringUserAction = MediaTypes::Audio;
    } else if (media == "video") {
        settings.mediaTypesRequiringUserAction = MediaTypes::Video;
    } else if (media != "all") {
        log("Invalid \"MediaTypesRequiringUserActionForPlayback\" was detected. Fallback to default value of \"all\" "
            "types.");
    }
    settings.customUserAgent = textSetting(preferences, "OverrideUserAgent");
    // The appended name is read only when no full user agent is given, so "OverrideUserAgent" wins
    // if both are set.
    if (!settings.customUserAgent) settings.applicationNameForUserAgent = textSetting(preferences, "AppendUserAgent");
    settings.inspectable = palladBoolSettingForKey(preferences, "InspectableWebview", true);
    // A static method cannot call the virtual applyScrollAndGestureSettings(), so the shared
    // helper and the link preview line repeat what the default version does. A change to one has
    // to be made in the other too.
    applySharedScrollAndGestureSettings(settings, preferences);
    settings.allowsLinkPreview = palladBoolSettingForKey(preferences, "Allow3DTouchLinkPreview", true);
    return settings;
}

void PLDWebViewEngine::allowsBackForwardNavigationGestures(const PLDInvokedUrlCommand& command) {
    if (!webView_) return;
    auto settings = webView_->settings();
    const Json value = command.argumentAtIndex(0, false, PLDArgumentKind::Number);
    // 1 switches the gestures on and 0 switches them off. A value that is not a number also
    // switches them off.
    settings.allowsBackForwardNavigationGestures = value.is_number() && value.get<double>() != 0;
    webView_->applySettings(settings);
}

bool PLDWebViewEngine::shouldReloadWebView(const std::optional<std::string>& location,
                                           const std::optional<std::string>& title, std::string_view engineName) {
    // A title that is present but empty does not count as missing. No title at any address
    // reloads, and so does the title "Home" at "about:blank"; "Home" at another address does not.
    const bool reload = !title || location == "about:blank";
    log("{} shouldReloadWebView::", engineName);
    log("{} shouldReloadWebView title: {}", engineName, oneLine(title.value_or("(null)")));
    log("{} shouldReloadWebView location: {}", engineName, oneLine(location.value_or("(null)")));
    log("{} shouldReloadWebView reload: {}", engineName, reload ? 1 : 0);
    return reload;
}

void PLDWebViewEngine::onAppWillEnterForeground() {
    if (!webView_ || !shouldReloadWebView(webView_->url(), webView_->title(), className())) return;
    log("{} reloading!", className());
    webView_->reload();
}

}  // namespace pallad

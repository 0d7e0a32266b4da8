/*
 * Sets up a web view that loads the app from its own origin and lets the page change the folder
 * behind it. configureWebView derives the origin, adds the scripts, applies the settings, then
 * picks the start folder and hands it to the asset handler. basePath_ is the shared state: the
 * handler has its own copy, so the two must change together, as setServerBasePath does. A switch
 * lasts for this run unless persistServerBasePath stores it, and startPath reads the stored value
 * at the next start.
 */
#include "PLDWKWebViewEngine.h"

#include "VRLAssetHandler.h"
#include "base/Files.h"
#include "base/Log.h"
#include "core/MainBundleText.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDBundle.h"
#include "core/PLDPluginClassTable.h"
#include "core/PLDUserDefaults.h"
#include "core/PLDViewController.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "web/PLDWebViewUIDelegate.h"

namespace pallad {
namespace {

// startPath reads these three entries together: the two version texts tell whether the stored
// folder still belongs to the running build. Renaming a key makes the values from earlier starts
// count as absent.
constexpr const char* kServerBasePathKey = "serverBasePath";
constexpr const char* kLastVersionCodeKey = "lastBinaryVersionCode";
constexpr const char* kLastVersionNameKey = "lastBinaryVersionName";

std::optional<std::string> textSetting(const Json& settings, std::string_view key) {
    auto value = palladSettingForKey(settings, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Read with the platform's text rule, as the configuration gives it as text.
bool isDeployDisabled(const Json& settings) {
    // A real boolean is accepted besides text. An absent value or one of another kind leaves
    // deploying enabled.
    const auto value = palladSettingForKey(settings, "DisableDeploy");
    if (value && value->is_boolean()) return value->get<bool>();
    return value && value->is_string() && platformTextToBool(value->get<std::string>());
}

localserver::BuildVersion runningBuild() {
    auto bundle = PLDBundle::mainBundle();
    // A missing bundle or entry reads as empty text, so the build can still be compared and
    // recorded.
    auto entry = [&](std::string_view key) { return bundle ? bundle->infoString(key).value_or("") : ""; };
    return {entry("CFBundleVersion"), entry("CFBundleShortVersionString")};
}

// The bundle's script resource "www/<name>.js", or nothing (with the log
// line the caller names) when it is missing or unreadable.
struct BundleScript {
    std::optional<std::string> source;
    std::optional<std::filesystem::path> file;
};
// The result has three forms: both members empty when the resource is missing, only the file when
// it cannot be read, and both when it can. A caller that has tested the source may therefore use
// the file without another test.
BundleScript bundleScript(std::string_view name, std::string_view missingLine, std::string_view unreadableLine) {
    auto bundle = PLDBundle::mainBundle();
    auto file = bundle ? bundle->pathForResource(name, "js", "www") : std::nullopt;
    if (!file) {
        log("{}", missingLine);
        return {};
    }
    auto source = readFile(*file);
    if (!source) log("{}cannot read {}", unreadableLine, file->string());
    return {std::move(source), std::move(file)};
}

}  // namespace

PLDWKWebViewEngine::PLDWKWebViewEngine() : PLDWebViewEngine(kClassName) {
    addAction("getServerBasePath", &PLDWKWebViewEngine::getServerBasePath);
    addAction("setServerBasePath", &PLDWKWebViewEngine::setServerBasePath);
    addAction("persistServerBasePath", &PLDWKWebViewEngine::persistServerBasePath);
}

std::optional<std::filesystem::path> PLDWKWebViewEngine::snapshotsRoot() {
    // Only the path is put together here; nothing is created or checked on disk.
    const auto* home = PLDAppDataHome::current();
    if (!home) return std::nullopt;
    return home->library() / "NoCloud" / "vorel_built_snapshots";
}

// A new build forgets the stored snapshot: the snapshot was made for the
// files of the build before, and the bundle's own files are served.
std::string PLDWKWebViewEngine::startPath(const Json& settings) const {
    auto controller = viewController();
    auto bundle = PLDBundle::mainBundle();
    // Without a controller the folder is "www"; without a bundle it is "www" relative to the
    // working directory.
    const std::filesystem::path bundleWww =
        bundle ? bundle->bundlePath() / (controller ? controller->webFolder() : "www") : "www";
    const auto root = snapshotsRoot();
    auto defaults = PLDUserDefaults::standardUserDefaults();
    // Read before the block below clears the entry, so this still holds the old folder on the
    // first start of a new build. newBinary is what keeps chooseStartFolder from using it.
    const auto stored = defaults->stringForKey(kServerBasePathKey);
    // Without a data home there is nowhere a snapshot could have been put.
    const bool deployDisabled = isDeployDisabled(settings) || !root;
    bool newBinary = false;
    // While deploying is disabled the stored versions stay untouched, so a build change in the
    // meantime is still noticed once it is enabled again.
    if (!deployDisabled) {
        const auto build = runningBuild();
        newBinary = localserver::isNewBinary(
            {stored, defaults->stringForKey(kLastVersionCodeKey), defaults->stringForKey(kLastVersionNameKey)}, build);
        // The writes are chained and end at the first one that fails. newBinary is already set by
        // then, so this start serves the bundle's files whatever the outcome.
        if (newBinary &&
            !(defaults->setObject(build.code, kLastVersionCodeKey) &&
              defaults->setObject(build.name, kLastVersionNameKey) && defaults->setObject("", kServerBasePathKey))) {
            log("PLDWKWebViewEngine: the new build could not be recorded in the stored defaults");
        }
    }
    const auto choice = localserver::chooseStartFolder(
        bundleWww, root.value_or(""), stored, deployDisabled, newBinary,
        [](const std::filesystem::path& folder) { return std::filesystem::is_regular_file(folder / "index.html"); });
    if (choice.logLine) log("{}", *choice.logLine);
    return choice.folder.string();
}

void PLDWKWebViewEngine::configureWebView(const Json& settings) {
    // Has to come first: the origin's scheme and text go into the injected scripts and the handler
    // below.
    origin_ = localserver::localOrigin(settings);
    serveAppOrigin(origin_.scheme, origin_.text);

    addInjectedScripts(settings);
    // The web view holds this callback, so it gets only a weak pointer; a message that comes after
    // the engine's end finds null and does nothing.
    webView_->addScriptMessageHandler("stopScroll", [weak = weak_from_this()](const Json&) {
        if (auto self = std::static_pointer_cast<PLDWKWebViewEngine>(weak.lock())) self->handleStopScroll();
    });

    platform::WebViewSettings web;
    web.mediaTypesRequiringUserAction = platform::MediaTypes::None;
    web.inspectable = palladBoolSettingForKey(settings, "InspectableWebview", true);
    web.allowsInlineMediaPlayback = palladBoolSettingForKey(settings, "AllowInlineMediaPlayback", true);
    web.customUserAgent = textSetting(settings, "OverrideUserAgent");
    // A full replacement wins: the text to append is read only when no user agent of the app's own
    // is given.
    if (!web.customUserAgent) web.applicationNameForUserAgent = textSetting(settings, "AppendUserAgent");
    applyScrollAndGestureSettings(web, settings);
    webView_->applySettings(web);

    basePath_ = startPath(settings);
    // The folder must be known before the handler is made, as the constructor copies it. The
    // engine keeps the handler so that setServerBasePath can later change the folder of the very
    // object the web view asks.
    handler_ = std::make_shared<VRLAssetHandler>(basePath_, origin_.scheme);
    webView_->setURLSchemeHandler(origin_.scheme, handler_);
}

void PLDWKWebViewEngine::addInjectedScripts(const Json& settings) {
    log("PLDWKWebViewEngine: trying to inject XHR polyfill");
    const auto plugin = bundleScript("wk-plugin", "PLDWKWebViewEngine: WK plugin was not found",
                                     "PLDWKWebViewEngine: WK plugin can not be loaded: ");
    // A missing or unreadable script has already been logged by bundleScript; setup goes on
    // without it.
    if (plugin.source) webView_->addUserScript(localserver::pluginScript(*plugin.source, origin_), false);
    // Looked up under the keyboard plugin's older name: the present plugin
    // tells the page itself.
    const bool keyboardClass = PLDPluginClassTable::shared().contains("PLDVorelKeyboard");
    if (auto config = localserver::keyboardConfigScript(keyboardClass, settings)) {
        webView_->addUserScript(*config, false);
    }
    // Off unless the preference asks for it. Everything below serves the framework script alone,
    // so a script to be added in all cases belongs above this line.
    if (!palladBoolSettingForKey(settings, "AutoInjectPallad", false)) return;
    log("PLDWKWebViewEngine: trying to inject XHR polyfill");
    const auto framework = bundleScript("pallad", "PLDWKWebViewEngine: pallad.js WAS NOT FOUND",
                                        "PLDWKWebViewEngine: pallad.js can not be loaded: ");
    if (!framework.source) return;
    log("PLDWKWebViewEngine: auto injecting pallad");
    // The script's own folder, by the route that reaches any file: it is the
    // bundle's even while a snapshot is served.
    const std::string folder = "/_app_file_" + URL::percentEncodePath(framework.file->parent_path().string());
    webView_->addUserScript(localserver::autoInjectedFrameworkScript(*framework.source, origin_, folder), false);
}

void PLDWKWebViewEngine::applyScrollAndGestureSettings(platform::WebViewSettings& settings,
                                                       const Json& preferences) const {
    // The preference forbids what the setting allows, hence the negation: with no preference
    // given, bouncing is on. Link preview, scrolling and the navigation gestures are off until a
    // preference turns them on.
    settings.bounces = !palladBoolSettingForKey(preferences, "DisallowOverscroll", false);
    settings.minimumFontSize = palladFloatSettingForKey(preferences, "MinimumFontSize", 0);
    settings.allowsLinkPreview = palladBoolSettingForKey(preferences, "AllowLinkPreview", false);
    settings.scrollEnabled = palladBoolSettingForKey(preferences, "ScrollEnabled", false);
    settings.allowsBackForwardNavigationGestures =
        palladBoolSettingForKey(preferences, "AllowBackForwardNavigationGestures", false);
}

std::unique_ptr<platform::WebViewUIDelegate> PLDWKWebViewEngine::makeUIDelegate(const Json&) {
    return std::make_unique<PLDDialogsOnlyUIDelegate>(mainBundleDisplayName());
}

std::string PLDWKWebViewEngine::originAddressForFileURL(const URL& url) const {
    const auto startFile = startPageFile();
    // Uses the folder served at this moment, so the same file URL can map differently after a
    // switch. Without a start page file an empty path is passed, which matches no URL that has a
    // path.
    return localserver::localURLForFileURL(url, startFile.value_or(""), basePath_, origin_);
}

bool PLDWKWebViewEngine::webViewShouldAllowNavigation(platform::WebView& webView,
                                                      const platform::NavigationAction& action) {
    // The default engine's refusal is final, so a link it turns down is not opened outside either.
    // An address that cannot be parsed is left to the web view.
    if (!PLDWebViewEngine::webViewShouldAllowNavigation(webView, action)) return false;
    const auto url = URL::parse(action.url);
    if (!url || !localserver::isHandedToSystem(url->scheme())) return true;
    // The system opens the link and the web view is told not to: a "tel:" link leaves the page
    // where it is.
    platform::application().openExternalURL(action.url, {});
    return false;
}

// Besides the error page, the user is told in an alert; a load that was only
// stopped or replaced is not a failure to tell.
void PLDWKWebViewEngine::webViewDidFailNavigation(platform::WebView& webView,
                                                  const platform::NavigationError& error) {
    // The default handling runs for cancelled loads too; only the alert is held back for them.
    PLDWebViewEngine::webViewDidFailNavigation(webView, error);
    if (error.cancelled) return;
    platform::alerts().present(
        {mainBundleDisplayName(), loadFailureMessage(error), {{mainBundleLocalizedString("OK"), false}}, std::nullopt},
        [](platform::AlertAnswer) {});
}

// The desktop web view has one scroller of its own: pinning its position
// ends a running scroll animation. Then the page's own hook.
void PLDWKWebViewEngine::handleStopScroll() {
    log("PLDWKWebViewEngine: handleStopScroll");
    if (!webView_) return;
    // Two separate evaluations, so that a page without VorelStopScroll, where the second one
    // throws, still has its scrolling stopped by the first.
    webView_->evaluateJavaScript("window.scrollTo(window.scrollX, window.scrollY)", {});
    webView_->evaluateJavaScript("window.VorelStopScroll.fire()", {});
}

void PLDWKWebViewEngine::getServerBasePath(const PLDInvokedUrlCommand& command) {
    resultSender(command)(PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK, basePath_));
}

void PLDWKWebViewEngine::setServerBasePath(const PLDInvokedUrlCommand& command) {
    // A missing argument comes back as null and is caught by the same test as one of the wrong
    // kind; folder and page then stay as they are.
    const Json path = command.argumentAtIndex(0, nullptr, PLDArgumentKind::String);
    if (!path.is_string()) {
        log("PLDWKWebViewEngine: setServerBasePath needs a folder path as text; the served folder stays {}",
            basePath_);
        return;
    }
    basePath_ = path.get<std::string>();
    // The handler must have the new folder before the load starts, or the first requests could be
    // answered from the old one. The address itself does not change; only the files behind it do.
    if (handler_) handler_->setAssetPath(basePath_);
    if (webView_) webView_->loadRequest({origin_.text});
}

void PLDWKWebViewEngine::persistServerBasePath(const PLDInvokedUrlCommand&) {
    const auto root = snapshotsRoot();
    // What is stored is a bare name: a snapshot folder ending in "/vorel_built_snapshots/a1" is
    // kept as "a1", and startPath puts the current root in front again. Without a data home the
    // stored value is emptied.
    const std::string value = root ? localserver::basePathToPersist(basePath_, *root) : "";
    if (!PLDUserDefaults::standardUserDefaults()->setObject(value, kServerBasePathKey)) {
        log("PLDWKWebViewEngine: the served folder could not be stored for the next start");
    }
}

}  // namespace pallad

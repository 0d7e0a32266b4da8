/*
 * Runs the in-app browser for the application's page: the page's actions open, show, hide, close
 * or inject into one browser controller, and the controller's navigation and message events go
 * back as plugin results. open stores its callback id, and sendEvent reports on that id until an
 * exit event drops it. A navigation passes through browserShouldAllowNavigation, which can hold it
 * until the page calls loadAfterBeforeload. Injections answer on their own callbacks, found again
 * through one-time tokens. browser_ is null before the first in-app open and after browserExit or
 * dispose.
 */
#include "PLDWKInAppBrowser.h"

#include <array>

#include "InAppBrowserOptions.h"
#include "base/Log.h"
#include "base/TextCase.h"
#include "base/URL.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "platform/Platform.h"
#include "web/PLDAllowList.h"
#include "web/PLDIntentAndNavigationFilter.h"

namespace pallad {
namespace {

// Holds a weak pointer, so this record does not keep the plugin alive and getInstance gives null
// once the plugin is gone.
std::weak_ptr<PLDWKInAppBrowser>& lastInstance() {
    static std::weak_ptr<PLDWKInAppBrowser> instance;
    return instance;
}


// Text that does not parse gives an empty scheme, which matches nothing in isSystemScheme.
std::string schemeOf(const std::string& url) {
    const auto parsed = URL::parse(url);
    return parsed ? lowercased(parsed->scheme()) : "";
}

// Links the browser hands to the desktop instead of loading them.
bool isSystemScheme(const std::string& scheme) {
    static constexpr std::array kSchemes{"itms-appss", "itms-apps", "tel", "sms", "mailto", "geo"};
    return std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
}

// What may reach the desktop's handlers: web, mail, phone, message and map
// links, and what the application's allow-intent entries name. Anything
// else (files, schemes that start programs) stays here.
bool mayGoToSystem(const std::string& url, const std::vector<std::string>& allowIntents) {
    static constexpr std::array kSchemes{"http", "https", "mailto", "tel", "sms", "geo"};
    const auto parsed = URL::parse(url);
    if (!parsed) return false;
    const std::string scheme = lowercased(parsed->scheme());
    if (std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end()) return true;
    // The two itms schemes of isSystemScheme are not in the list above, so such links leave the
    // application only when an allow-intent entry matches them.
    return PLDAllowList(allowIntents).URLIsAllowed(*parsed, false);
}

}  // namespace

PLDWKInAppBrowser::PLDWKInAppBrowser() : PLDPlugin(kClassName) {
    addAction("open", &PLDWKInAppBrowser::open);
    addAction("close", &PLDWKInAppBrowser::close);
    addAction("show", &PLDWKInAppBrowser::show);
    addAction("hide", &PLDWKInAppBrowser::hide);
    addAction("injectScriptCode", &PLDWKInAppBrowser::injectScriptCode);
    addAction("injectScriptFile", &PLDWKInAppBrowser::injectScriptFile);
    addAction("injectStyleCode", &PLDWKInAppBrowser::injectStyleCode);
    addAction("injectStyleFile", &PLDWKInAppBrowser::injectStyleFile);
    addAction("loadAfterBeforeload", &PLDWKInAppBrowser::loadAfterBeforeload);
}

// The controller was created with a bare pointer to this plugin and can have other owners, so it
// must forget the pointer before the plugin goes.
PLDWKInAppBrowser::~PLDWKInAppBrowser() {
    if (browser_) browser_->detachDelegate();
}

std::shared_ptr<PLDWKInAppBrowser> PLDWKInAppBrowser::getInstance() { return lastInstance().lock(); }

void PLDWKInAppBrowser::pluginInitialize() {
    // shared_from_this needs an owning shared_ptr, which does not exist yet while the constructor
    // runs, so the instance is recorded here. A later instance replaces an earlier one.
    lastInstance() = std::static_pointer_cast<PLDWKInAppBrowser>(shared_from_this());
    beforeload_.clear();
    waitForBeforeload_ = false;
}

void PLDWKInAppBrowser::onReset() { closeBrowser(); }

// Takes the browser down directly and, unlike browserExit, sends no exit event.
void PLDWKInAppBrowser::dispose() {
    if (browser_) {
        browser_->detachDelegate();
        if (auto view = browser_->view()) view->removeFromSuperview();
        browser_.reset();
    }
    PLDPlugin::dispose();
}

void PLDWKInAppBrowser::sendEvent(Json event, bool error) {
    if (!callbackId_) return;
    const bool exit = event.value("type", "") == "exit";
    auto result =
        PLDPluginResult::resultWithStatusMessageAsDictionary(error ? PLDCommandStatus_ERROR : PLDCommandStatus_OK, event);
    // Keeping the callback lets one open receive many events; exit is the last one and releases
    // it.
    result.setKeepCallback(!exit);
    // The id is copied because exit clears callbackId_ before the result is sent. An event raised
    // from then on finds no callback and is dropped by the test at the top.
    const auto callbackId = *callbackId_;
    if (exit) callbackId_.reset();
    if (auto delegate = commandDelegate()) delegate->sendPluginResult(result, callbackId);
}

void PLDWKInAppBrowser::open(const PLDInvokedUrlCommand& command) {
    const auto urlArgument = command.argumentAtIndex(0);
    const auto targetArgument = command.argumentAtIndex(1);
    const auto optionsArgument = command.argumentAtIndex(2);
    // Events from here on go to the newest open.
    callbackId_ = command.callbackId();
    const auto answer = [this, &command](PLDPluginResult result) {
        // sendEvent reuses this id for later events, so the first answer must not use the callback
        // up.
        result.setKeepCallback(true);
        if (auto delegate = commandDelegate()) delegate->sendPluginResult(result, command.callbackId());
    };
    if (!urlArgument || !urlArgument->is_string()) {
        answer(PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR,
                                                                 "incorrect number of arguments"));
        return;
    }
    std::string target = targetArgument && targetArgument->is_string() ? targetArgument->get<std::string>() : "_self";
    const std::string optionsText =
        optionsArgument && optionsArgument->is_string() ? optionsArgument->get<std::string>() : "";

    // Relative to the application's page.
    const auto engine = webViewEngine();
    const auto base = engine ? engine->url() : std::nullopt;
    const auto resolved = base ? base->resolve(urlArgument->get<std::string>())
                               : URL::parse(urlArgument->get<std::string>());
    // Text that does not resolve to a URL is passed on as the page wrote it.
    const std::string url = resolved ? resolved->absoluteString() : urlArgument->get<std::string>();
    if (resolved && lowercased(resolved->host()) == kStoreHost) target = "_system";

    // The page learns that its open was taken before any of its events.
    answer(PLDPluginResult::resultWithStatus(PLDCommandStatus_OK));
    if (target == "_self") {
        if (engine) engine->loadRequest({.url = resolved, .timeoutInterval = 60, .mainDocumentURL = resolved});
    } else if (target == "_system") {
        openInSystem(url);
    } else {
        // Any target other than "_self" and "_system" lands here, such as "_blank".
        openInInAppBrowser(url, optionsText);
    }
}

void PLDWKInAppBrowser::openInSystem(const std::string& url) {
    const auto controller = viewController();
    auto filter = controller ? std::dynamic_pointer_cast<PLDIntentAndNavigationFilter>(
                                   controller->instanceOfClassName(PLDIntentAndNavigationFilter::kClassName))
                             : nullptr;
    // Without the filter plugin the check runs with an empty list of allowed intents.
    if (!mayGoToSystem(url, filter ? filter->allowIntents() : std::vector<std::string>{})) {
        log("InAppBrowser: {} is not handed to the desktop: only web, mail, phone, message and map links and the "
            "app's allowed intents go there",
            url);
        return;
    }
    // The callback owns a copy of the URL and does not use the plugin, so it stays valid however
    // late the answer comes.
    platform::application().openExternalURL(url, [url](bool opened) {
        if (opened) return;
        // Nobody took it: the application may know what to do with it.
        if (auto parsed = URL::parse(url)) {
            PLDNotificationCenter::defaultCenter().post(PLDPluginHandleOpenURLNotification, nullptr, *parsed);
        }
    });
}

void PLDWKInAppBrowser::openInInAppBrowser(const std::string& url, const std::string& optionsText) {
    const auto options = browser::parseInAppBrowserOptions(optionsText);
    const auto controller = viewController();
    // A browser that is still open is reused. create, which takes the full options, is then
    // skipped, and only the settings applied below follow the new options.
    if (!browser_) {
        const auto host = controller ? controller->view() : nullptr;
        const platform::Rect bounds = host ? host->frame() : platform::application().mainScreenBounds();
        browser_ = PLDWKInAppBrowserViewController::create(options, controller ? controller->settings() : Json::object(),
                                                           {bounds.width, bounds.height}, this);
        if (!browser_) {
            log("InAppBrowser: no browser can be shown here");
            return;
        }
    }
    browser_->showLocationBar(options.location);
    browser_->showToolBar(options.toolbar, options.toolbarPosition);
    if (options.closeButtonCaption || options.closeButtonColor) {
        // These are the positions closeButtonIndex gives: first when the button is at the left,
        // else after the flexible space, which makes 1 without navigation buttons and 4 after
        // Back, FixedSpace, Forward and FlexibleSpace.
        const std::size_t index = !options.leftToRight ? 0 : options.hideNavigationButtons ? 1 : 4;
        browser_->setCloseButtonTitle(options.closeButtonCaption, options.closeButtonColor, index);
    }
    if (options.disallowOverscroll) {
        // The settings are read, changed and applied as a whole, so the other values stay as they
        // were.
        auto settings = browser_->webView()->settings();
        settings.bounces = false;
        browser_->webView()->applySettings(settings);
    }
    beforeload_ = options.beforeLoad;
    // The wait is on from the start, so the first page is already held when the option covers it.
    waitForBeforeload_ = !beforeload_.empty();

    // Clearing finishes before the page loads, so that it cannot pick up
    // what was to be removed.
    std::vector<platform::WebsiteDataKind> clearings;
    if (options.clearData) clearings.push_back(platform::WebsiteDataKind::All);
    if (options.clearCache) clearings.push_back(platform::WebsiteDataKind::Cookies);
    if (options.clearSessionCache) clearings.push_back(platform::WebsiteDataKind::SessionCookies);
    auto navigate = std::make_shared<std::function<void()>>(
        [weak = std::weak_ptr<PLDWKInAppBrowserViewController>(browser_), url] {
            if (auto browser = weak.lock()) browser->navigateTo(url);
        });
    // Each step wraps the one built before it, so the chain is built from the back to run in the
    // order of the list. With clearData and clearCache set, the loop wraps the navigation in
    // Cookies and then in All, and running it clears All, then Cookies, then navigates.
    for (auto kind = clearings.rbegin(); kind != clearings.rend(); ++kind) {
        // The captured shared pointer keeps the next step alive until clearing calls back, which
        // can be after this method has returned. The browser is held weakly, so if it has gone by
        // then the chain ends without loading.
        navigate = std::make_shared<std::function<void()>>(
            [weak = std::weak_ptr<PLDWKInAppBrowserViewController>(browser_), kind = *kind, then = navigate] {
                auto browser = weak.lock();
                if (!browser) return;
                browser->webView()->clearWebsiteData(kind, [kind, then] {
                    if (kind == platform::WebsiteDataKind::All) log("Removed all WKWebView data");
                    (*then)();
                });
            });
    }
    (*navigate)();
    // A hidden browser still loads its page; its view joins the host only when the page calls
    // show.
    if (!options.hidden) showBrowser();
}

void PLDWKInAppBrowser::show(const PLDInvokedUrlCommand&) { showBrowser(); }

void PLDWKInAppBrowser::showBrowser() {
    if (!browser_) {
        log("Tried to show IAB after it was closed.");
        return;
    }
    // The task can run after the plugin or the browser has gone, so it holds the plugin weakly and
    // tests both again.
    platform::mainQueue().post("in-app browser show", [weak = weak_from_this()] {
        auto self = std::static_pointer_cast<PLDWKInAppBrowser>(weak.lock());
        if (!self || !self->browser_) return;
        const auto controller = self->viewController();
        const auto host = controller ? controller->view() : nullptr;
        if (!host) return;
        auto view = self->browser_->view();
        view->setFillsSuperview(true);
        host->addSubview(view);
        self->shown_ = true;
    });
}

void PLDWKInAppBrowser::hide(const PLDInvokedUrlCommand&) {
    shown_ = false;
    if (!browser_) {
        log("Tried to hide IAB after it was closed.");
        return;
    }
    // Only the view leaves the host. browser_ stays, so a later show brings back the same page.
    platform::mainQueue().post("in-app browser hide", [weak = weak_from_this()] {
        auto self = std::static_pointer_cast<PLDWKInAppBrowser>(weak.lock());
        if (self && self->browser_) self->browser_->view()->removeFromSuperview();
    });
}

void PLDWKInAppBrowser::close(const PLDInvokedUrlCommand&) { closeBrowser(); }

void PLDWKInAppBrowser::closeBrowser() {
    if (!browser_) {
        log("IAB.close() called but it was already closed.");
        return;
    }
    // browser_ is not reset here; browserExit does that.
    browser_->close();
}

void PLDWKInAppBrowser::browserExit() {
    // The exit event goes first and clears the callback, so nothing that stopping the load may
    // report can reach the page after it.
    sendEvent({{"type", "exit"}});
    if (browser_) {
        auto webView = browser_->webView();
        webView->stopLoading();
        // Detached before release, because another owner could keep the controller alive and let
        // it call back.
        browser_->detachDelegate();
        browser_->view()->removeFromSuperview();
        browser_.reset();
    }
    // An answer that arrives after closing then finds no token, and readBrowserMessage drops it.
    tokens_.clear();
    shown_ = false;
}

void PLDWKInAppBrowser::injectScriptCode(const PLDInvokedUrlCommand& command) {
    inject(browser::Injection::ScriptCode, command);
}
void PLDWKInAppBrowser::injectScriptFile(const PLDInvokedUrlCommand& command) {
    inject(browser::Injection::ScriptFile, command);
}
void PLDWKInAppBrowser::injectStyleCode(const PLDInvokedUrlCommand& command) {
    inject(browser::Injection::StyleCode, command);
}
void PLDWKInAppBrowser::injectStyleFile(const PLDInvokedUrlCommand& command) {
    inject(browser::Injection::StyleFile, command);
}

void PLDWKInAppBrowser::inject(browser::Injection kind, const PLDInvokedUrlCommand& command) {
    const auto source = command.argumentAtIndex(0);
    if (!browser_ || !source || !source->is_string()) return;
    // The id "INVALID" counts as no callback, so no token is issued and injectionScript picks the
    // form that does not answer.
    const auto& callbackId = command.callbackId();
    // The answer comes back under a token only this injection knows.
    const std::optional<std::string> token =
        callbackId && *callbackId != "INVALID" ? std::optional(tokens_.issue(*callbackId)) : std::nullopt;
    auto webView = browser_->webView();
    // The callback copies the script for its log line and does nothing but log. The application's
    // answer comes through browserDidReceiveMessage instead.
    const auto logged = [](const std::string& script) {
        return [script](platform::ScriptResult result) {
            if (result.error) log("evaluateJavaScript error : {} : {}", *result.error, script);
            else if (result.value) log("{}", result.value->dump());
        };
    };
    // The installer must run before the injected script, whose answer calls _pldMessageHandler. A
    // newly loaded page lacks that function, so it is installed at every injection; where it
    // exists, the installer changes nothing.
    webView->evaluateJavaScript(browser::messageHandlerInstaller(), logged(browser::messageHandlerInstaller()));
    const std::string script = browser::injectionScript(kind, source->get<std::string>(), token);
    webView->evaluateJavaScript(script, logged(script));
}

void PLDWKInAppBrowser::browserDidReceiveMessage(const Json& body) {
    const auto message = browser::readBrowserMessage(body, tokens_);
    if (const auto* answer = std::get_if<browser::InjectionAnswer>(&message)) {
        // An Ok answer carries the one-element array and an Error its text; everything else
        // becomes a JSON exception without a message. The result goes to the callback of the
        // injection, not to that of open.
        auto result =
            answer->status == browser::InjectionAnswer::Ok
                ? PLDPluginResult::resultWithStatusMessageAsArray(PLDCommandStatus_OK, answer->result)
            : answer->status == browser::InjectionAnswer::Error && answer->result.is_string()
                ? PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR,
                                                                   answer->result.get<std::string>())
                : PLDPluginResult::resultWithStatus(PLDCommandStatus_JSON_EXCEPTION);
        if (auto delegate = commandDelegate()) delegate->sendPluginResult(result, answer->callbackId);
    } else if (const auto* page = std::get_if<browser::PageMessage>(&message)) {
        sendEvent({{"type", "message"}, {"data", page->data}});
    } else if (const auto& line = std::get<browser::Dropped>(message).logLine; !line.empty()) {
        log("{}", line);
    }
}

void PLDWKInAppBrowser::loadAfterBeforeload(const PLDInvokedUrlCommand& command) {
    if (beforeload_.empty()) log("unexpected loadAfterBeforeload called without feature beforeload=get|post");
    if (!browser_) {
        log("Tried to invoke loadAfterBeforeload on IAB after it was closed.");
        return;
    }
    const auto url = command.argumentAtIndex(0);
    if (!url || !url->is_string()) {
        log("loadAfterBeforeload called with nil argument, ignoring.");
        return;
    }
    // Lowered before navigating, since browserShouldAllowNavigation would otherwise hold this load
    // too and ask the page again.
    waitForBeforeload_ = false;
    browser_->navigateTo(url->get<std::string>());
}

bool PLDWKInAppBrowser::browserShouldAllowNavigation(const platform::NavigationAction& action) {
    const std::string& url = action.url;
    // A frame's URL normally differs from that of the main document, so its load is neither held
    // for the page nor reported as loadstart.
    const bool topLevel = url == action.mainDocumentURL;
    std::optional<std::string> errorText;
    bool usesBeforeload = false;
    // With "post", usesBeforeload stays false, so the load is reported as an error below but not
    // held.
    if (beforeload_ == "post") {
        errorText = "beforeload doesn't yet support POST requests";
    } else {
        // "yes" covers every top-level load, while "get" covers a top-level GET but not a POST.
        usesBeforeload = topLevel && (beforeload_ == "yes" || (beforeload_ == "get" && action.httpMethod == "GET"));
    }
    // A held load takes two passes. The first sends beforeload and refuses; loadAfterBeforeload
    // then lowers the flag and navigates, and the second pass goes on to loadstart.
    if (waitForBeforeload_ && usesBeforeload) {
        sendEvent({{"type", "beforeload"}, {"url", url}});
        return false;
    }
    if (errorText) {
        log("{}", *errorText);
        sendEvent({{"type", "loaderror"}, {"url", url}, {"code", "-1"}, {"message", *errorText}}, true);
    }
    // Comes after the hold, so a covered top-level link of this kind is offered to the page before
    // it goes to the desktop.
    if (isSystemScheme(schemeOf(url))) {
        if (browser_) browser_->webView()->stopLoading();
        openInSystem(url);
        return false;
    }
    if (topLevel) sendEvent({{"type", "loadstart"}, {"url", url}});
    // Raised again once an approved load passes, so that the next one is held in its turn.
    if (usesBeforeload) waitForBeforeload_ = true;
    if (action.targetsNewWindow) {
        // A new window's page opens in the browser itself.
        if (browser_) browser_->navigateTo(url);
        return false;
    }
    return true;
}

void PLDWKInAppBrowser::browserDidStartNavigation() { log("didStartProvisionalNavigation"); }

namespace {

// Prefers the address the web view reports, then the controller's current one, and falls back to
// an empty text so that events still have a "url".
std::string shownURL(const PLDWKInAppBrowserViewController* browser) {
    if (!browser) return "";
    if (auto url = browser->webView()->url()) return *url;
    return browser->currentURL().value_or("");
}

}  // namespace

void PLDWKInAppBrowser::browserDidFinishNavigation() {
    sendEvent({{"type", "loadstop"}, {"url", shownURL(browser_.get())}});
}

void PLDWKInAppBrowser::browserDidFailNavigation(const platform::NavigationError& error) {
    // The error flag sends this with the error status, but the callback is kept, so later events
    // still arrive.
    sendEvent({{"type", "loaderror"}, {"url", shownURL(browser_.get())}, {"code", error.code},
               {"message", error.description}},
              true);
}

}  // namespace pallad

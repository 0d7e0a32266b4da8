/*
 * Builds and runs the browser's views and reports navigations, page messages and the exit to a
 * single delegate. The create() function hands out a controller only once its web view exists, so
 * later methods use webView_ unchecked, while the toolbar, label and spinner may be absent and are
 * tested. Web view callbacks first update currentURL_, the label, the buttons or the spinner and
 * then call the delegate. The toolbar's buttons, the message handler and the queued exit hold weak
 * references, so none of them keeps the controller alive.
 */
#include "PLDWKInAppBrowserViewController.h"

#include "BrowserScripts.h"
#include "base/Log.h"
#include "core/ColorText.h"
#include "core/MainBundleText.h"
#include "core/Preferences.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

std::string localized(const char* key) { return mainBundleLocalizedString(key); }

std::optional<platform::Color> colorOf(const std::optional<std::string>& text) {
    return text ? colorFromHexText(*text) : std::nullopt;
}

}  // namespace

// The delegate is kept as a plain pointer, so it must outlive the controller or call
// detachDelegate() before it goes.
std::shared_ptr<PLDWKInAppBrowserViewController> PLDWKInAppBrowserViewController::create(
    const browser::InAppBrowserOptions& options, const Json& settings, platform::Size bounds,
    PLDInAppBrowserNavigationDelegate* delegate) {
    std::shared_ptr<PLDWKInAppBrowserViewController> controller(
        new PLDWKInAppBrowserViewController(options, settings, delegate));
    // This has to wait until the shared_ptr above owns the object: in the constructor
    // weak_from_this() is still empty, and the buttons and message handler would never find their
    // controller.
    controller->createViews(bounds);
    if (!controller->webView_) return nullptr;
    return controller;
}

PLDWKInAppBrowserViewController::PLDWKInAppBrowserViewController(const browser::InAppBrowserOptions& options,
                                                                 const Json& settings,
                                                                 PLDInAppBrowserNavigationDelegate* delegate)
    : options_(options),
      settings_(settings),
      delegate_(delegate),
      dialogs_(std::make_unique<PLDDialogsOnlyUIDelegate>(mainBundleDisplayName())) {}

// Others may still hold the web view they got from webView(), so its plain pointers to this object
// and to dialogs_ are cleared before they dangle. The web view is null when create() gave up.
PLDWKInAppBrowserViewController::~PLDWKInAppBrowserViewController() {
    if (!webView_) return;
    webView_->setNavigationDelegate(nullptr);
    webView_->setUIDelegate(nullptr);
}

std::optional<std::string> PLDWKInAppBrowserViewController::setting(const std::string& key) const {
    const auto value = palladSettingForKey(settings_, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

void PLDWKInAppBrowserViewController::createViews(platform::Size bounds) {
    auto& views = platform::views();
    const bool atTop = options_.toolbarPosition == "top";
    layout_ = browser::initialLayout(bounds, options_.location, atTop);
    view_ = views.createView({0, 0, bounds.width, bounds.height});
    // What shows around the page: the address label's white text is on it.
    view_->setBackgroundColor({0, 0, 0});
    webView_ = views.createBrowserWebView(layout_.webView, platform::WebsiteDataStore::App);
    if (!webView_) return;

    platform::WebViewSettings web;
    web.allowsInlineMediaPlayback = options_.allowInlineMediaPlayback;
    web.mediaTypesRequiringUserAction =
        options_.mediaPlaybackRequiresUserAction ? platform::MediaTypes::All : platform::MediaTypes::None;
    web.inspectable = palladBoolSettingForKey(settings_, "InspectableWebview", true);
    web.allowsLinkPreview = false;
    web.customUserAgent = setting("OverrideUserAgent");
    // An override replaces the whole user agent, so the text to append is read only without one;
    // an empty override string still counts as one.
    if (!web.customUserAgent) web.applicationNameForUserAgent = setting("AppendUserAgent");
    webView_->applySettings(web);
    webView_->setBackgroundColor({255, 255, 255});
    webView_->setNavigationDelegate(this);
    webView_->setUIDelegate(dialogs_.get());
    // The controller owns the web view, which keeps this handler, so a strong capture would form a
    // cycle. Reading delegate_ at each message lets detachDelegate() take effect at once.
    webView_->addScriptMessageHandler(browser::kMessageHandlerName, [weak = weak_from_this()](Json body) {
        auto self = weak.lock();
        if (self && self->delegate_) self->delegate_->browserDidReceiveMessage(body);
    });
    view_->addSubview(webView_);

    spinner_ = views.createSpinner(layout_.spinner);
    toolbar_ = views.createToolbar(layout_.toolbar);
    addressLabel_ = views.createLabel(layout_.addressLabel);
    if (toolbar_) {
        const auto tint = colorOf(options_.navigationButtonColor);
        std::vector<platform::ToolbarItem> items;
        const auto weak = weak_from_this();
        // Push exactly one item per entry: updateButtons() asks for the same list again and uses
        // its positions as toolbar indexes, so an extra or skipped item would enable the wrong
        // button.
        for (const auto item : browser::toolbarItems(options_.hideNavigationButtons, options_.leftToRight)) {
            using Kind = platform::ToolbarItem::Kind;
            switch (item) {
                case browser::ToolbarItem::Close:
                    items.push_back({.kind = Kind::DoneButton, .title = localized("Done"), .action = [weak] {
                                         if (auto self = weak.lock()) self->close();
                                     }});
                    break;
                case browser::ToolbarItem::FlexibleSpace: items.push_back({.kind = Kind::FlexibleSpace}); break;
                case browser::ToolbarItem::FixedSpace:
                    items.push_back({.kind = Kind::FixedSpace, .width = browser::kNavigationButtonSpace});
                    break;
                case browser::ToolbarItem::Back:
                    items.push_back({.title = localized("◄"), .tint = tint, .action = [weak] {
                                         if (auto self = weak.lock()) self->goBack();
                                     }});
                    break;
                case browser::ToolbarItem::Forward:
                    items.push_back({.title = localized("►"), .tint = tint, .action = [weak] {
                                         if (auto self = weak.lock()) self->goForward();
                                     }});
                    break;
            }
        }
        toolbar_->setItems(std::move(items));
        toolbar_->setBarTint(colorOf(options_.toolbarColor));
        toolbar_->setTranslucent(options_.toolbarTranslucent);
        view_->addSubview(toolbar_);
    }
    if (addressLabel_) {
        addressLabel_->setText(localized("Loading..."));
        addressLabel_->setTextColor({255, 255, 255});
        view_->addSubview(addressLabel_);
    }
    if (spinner_) view_->addSubview(spinner_);
}

// Call this after each change of layout_. Creation sets only the frames, so the two visibility
// flags reach the views here.
void PLDWKInAppBrowserViewController::applyLayout() {
    webView_->setFrame(layout_.webView);
    if (toolbar_) {
        toolbar_->setFrame(layout_.toolbar);
        toolbar_->setHidden(!layout_.toolbarVisible);
    }
    if (addressLabel_) {
        addressLabel_->setFrame(layout_.addressLabel);
        addressLabel_->setHidden(!layout_.addressLabelVisible);
    }
}

// The caller must know the close button's place, since whatever stands at `index` is replaced.
// With five items, 0 to 4 are accepted and 5 changes nothing.
void PLDWKInAppBrowserViewController::setCloseButtonTitle(const std::optional<std::string>& caption,
                                                          const std::optional<std::string>& color,
                                                          std::size_t index) {
    if (!toolbar_ || index >= toolbar_->items().size()) return;
    auto items = toolbar_->items();
    using Kind = platform::ToolbarItem::Kind;
    // The whole item is swapped, so its action must be given again. The caption "Leave" without a
    // color gives a plain button titled "Leave" in the default tint; no caption gives the Done
    // button. Text that yields no color also falls back to that tint.
    items[index] = {.kind = caption ? Kind::Button : Kind::DoneButton,
                    .title = caption.value_or(localized("Done")),
                    .tint = colorOf(color).value_or(browser::kDefaultCloseButtonTint),
                    .action = [weak = weak_from_this()] {
                        if (auto self = weak.lock()) self->close();
                    }};
    toolbar_->setItems(std::move(items));
}

void PLDWKInAppBrowserViewController::showLocationBar(bool show) {
    layout_ = browser::showLocationBar(layout_, show);
    applyLayout();
}

void PLDWKInAppBrowserViewController::showToolBar(bool show, const std::string& position) {
    layout_ = browser::showToolBar(layout_, show, position == "top");
    applyLayout();
}

void PLDWKInAppBrowserViewController::navigateTo(const std::string& url) { webView_->loadRequest({url, 60}); }

void PLDWKInAppBrowserViewController::goBack() { webView_->goBack(); }

void PLDWKInAppBrowserViewController::goForward() { webView_->goForward(); }

void PLDWKInAppBrowserViewController::close() {
    currentURL_.reset();
    if (exiting_) return;
    // Set before posting, so a second press ahead of the queued turn cannot queue a second exit.
    exiting_ = true;
    // Does nothing if the controller is gone by then. The locked pointer keeps it alive until
    // browserExit() returns, even if the delegate releases it there.
    platform::mainQueue().post("in-app browser close", [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->view_->removeFromSuperview();
        if (self->delegate_) self->delegate_->browserExit();
    });
}

// Runs when a navigation starts, finishes or fails, as the history may have changed. The indexes
// still fit after setCloseButtonTitle(), which replaces an item in place.
void PLDWKInAppBrowserViewController::updateButtons() {
    if (!toolbar_) return;
    const auto items = browser::toolbarItems(options_.hideNavigationButtons, options_.leftToRight);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == browser::ToolbarItem::Back) toolbar_->setItemEnabled(i, webView_->canGoBack());
        if (items[i] == browser::ToolbarItem::Forward) toolbar_->setItemEnabled(i, webView_->canGoForward());
    }
}

bool PLDWKInAppBrowserViewController::webViewShouldAllowNavigation(platform::WebView&,
                                                                   const platform::NavigationAction& action) {
    // For the main page the two URLs are equal; a frame B inside page A compares B with A and
    // leaves currentURL_ alone. The delegate has not answered yet, so a refused page can stand
    // here until a navigation finishes.
    if (action.url == action.mainDocumentURL) currentURL_ = action.url;
    // Without a delegate, every navigation is refused.
    return delegate_ && delegate_->browserShouldAllowNavigation(action);
}

void PLDWKInAppBrowserViewController::webViewDidStartNavigation(platform::WebView&) {
    if (addressLabel_) addressLabel_->setText(localized("Loading..."));
    updateButtons();
    log("{}", options_.hideSpinner ? "Yes" : "No");
    if (spinner_ && !options_.hideSpinner) spinner_->startAnimating();
    if (delegate_) delegate_->browserDidStartNavigation();
}

void PLDWKInAppBrowserViewController::webViewDidFinishNavigation(platform::WebView&) {
    // The page actually shown, not a navigation that was held or refused.
    if (const auto shown = webView_->url()) currentURL_ = shown;
    if (addressLabel_) addressLabel_->setText(currentURL_.value_or(""));
    updateButtons();
    if (spinner_) spinner_->stopAnimating();
    if (delegate_) delegate_->browserDidFinishNavigation();
}

void PLDWKInAppBrowserViewController::webViewDidFailNavigation(platform::WebView&,
                                                               const platform::NavigationError& error) {
    log("webView:{} - {}: {}", "didFailNavigation", error.code, error.description);
    updateButtons();
    if (spinner_) spinner_->stopAnimating();
    if (addressLabel_) addressLabel_->setText(localized("Load Error"));
    if (delegate_) delegate_->browserDidFailNavigation(error);
}

// The page goes blank when its content process ends; reloading brings it back through the same
// navigation callbacks.
void PLDWKInAppBrowserViewController::webViewWebContentProcessDidTerminate(platform::WebView& webView) {
    webView.reload();
}

}  // namespace pallad

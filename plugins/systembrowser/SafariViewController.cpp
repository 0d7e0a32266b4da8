/*
 * Keeps at most one system browser view and reports what happens to it through the callback of the
 * `show` that opened it. `show` checks the options, creates the new view, takes down the old one,
 * sets the handlers and then either presents the view or loads it nearly unseen inside the
 * controller's view. `attached_` remembers which way was taken, so that `dismissView`, shared by
 * `hide`, `show`, `dispose` and the destructor, can undo it.
 */
#include "SafariViewController.h"


#include "base/TextCase.h"
#include "base/URL.h"
#include "core/ColorText.h"
#include "core/PLDViewController.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

PLDPluginResult error(const char* text) {
    return PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR, text);
}

// Only a JSON true counts: a missing key, 1 or the text "true" reads as false.
bool isTrue(const Json& options, const char* key) {
    const auto found = options.find(key);
    return found != options.end() && found->is_boolean() && found->get<bool>();
}

std::optional<std::string> text(const Json& options, const char* key) {
    const auto found = options.find(key);
    if (found == options.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<platform::Color> colorOf(const std::optional<std::string>& value) {
    return value ? colorFromHexText(*value) : std::nullopt;
}


}  // namespace

SafariViewController::SafariViewController() : PLDPlugin(kClassName) {
    addAction("isAvailable", &SafariViewController::isAvailable);
    addAction("show", &SafariViewController::show);
    addAction("hide", &SafariViewController::hide);
}

// After `dispose` this finds no view left and does nothing.
SafariViewController::~SafariViewController() { dismissView(); }

void SafariViewController::dispose() {
    dismissView();
    PLDPlugin::dispose();
}

void SafariViewController::send(const std::string& callbackId, const char* event, bool keep) {
    auto result = PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, {{"event", event}});
    result.setKeepCallback(keep);
    if (auto delegate = commandDelegate()) delegate->sendPluginResult(result, callbackId);
}

void SafariViewController::isAvailable(const PLDInvokedUrlCommand& command) {
    resultSender(command)(
        PLDPluginResult::resultWithStatusMessageAsBool(PLDCommandStatus_OK, platform::views().offersSystemBrowserView()));
}

void SafariViewController::show(const PLDInvokedUrlCommand& command) {
    const auto answer = resultSender(command);
    const Json options = command.argumentAtIndex(0, Json::object(), PLDArgumentKind::Dictionary);
    const auto url = text(options, "url");
    if (!url || url->empty()) return answer(error("url can't be empty"));
    // Comes before parsing, so a text such as "example.org" gets this message whatever the parser
    // would make of it.
    if (lowercased(url->substr(0, 4)) != "http") return answer(error("url must start with http or https"));
    const auto parsed = URL::parse(*url);
    if (!parsed || parsed->host().empty()) return answer(error("bad url"));
    // "httpx:" and the like begin with the letters but are not web pages.
    const std::string scheme = lowercased(parsed->scheme());
    if (scheme != "http" && scheme != "https") return answer(error("url must start with http or https"));

    // Created before the old view goes, so a failure here leaves the page already shown in place.
    auto view = platform::views().createSystemBrowserView();
    if (!view) return answer(error("the system browser view is not available here"));
    // A second show replaces the first.
    dismissView();
    // Set only after `dismissView`, which still needs the old view's value.
    animated_ = isTrue(options, "animated");
    callbackId_ = command.callbackId();
    view_ = view;
    // The plugin holds the view and the view holds its handlers, so a strong pointer in them would
    // keep the plugin alive in a cycle.
    const std::weak_ptr<PLDPlugin> weak = weak_from_this();
    view_->setDoneHandler([weak] {
        auto self = std::static_pointer_cast<SafariViewController>(weak.lock());
        if (!self || !self->callbackId_) return;
        // The id is taken out before sending, because "closed" ends the callback and no later
        // event may use it.
        const std::string callbackId = *std::exchange(self->callbackId_, std::nullopt);
        self->send(callbackId, "closed", false);
    });
    view_->setInitialLoadHandler([weak](bool) {
        auto self = std::static_pointer_cast<SafariViewController>(weak.lock());
        if (self && self->callbackId_) self->send(*self->callbackId_, "loaded", true);
    });

    // The control tint falls back to the tint colour; the bar takes its own.
    auto tint = text(options, "tintColor");
    auto controlTint = text(options, "controlTintColor");
    const auto barTint = text(options, "barColor");
    if (!controlTint) controlTint = tint;
    // `tintColor` reaches the controls only when `controlTintColor` is missing or not a text; it
    // never colours the bar.
    view_->setTints(colorOf(controlTint), colorOf(barTint));
    view_->load(parsed->absoluteString(), isTrue(options, "enterReaderModeIfAvailable"));

    const auto controller = viewController();
    const auto host = controller ? controller->view() : nullptr;
    if (isTrue(options, "hidden") && host) {
        // Almost transparent and half a point wide and high, the view is part of the host yet
        // practically unseen while it loads.
        view_->setAlpha(0.05);
        view_->setFrame({0, 0, 0.5, 0.5});
        host->addSubview(view_);
        attached_ = true;
    } else {
        view_->present(animated_);
    }
    // The id is already gone if the view was closed while being presented; "opened" must not
    // follow "closed".
    if (callbackId_) send(*callbackId_, "opened", true);
}

void SafariViewController::dismissView() {
    if (!view_) return;
    // Neither handler may answer once the view is gone.
    view_->setDoneHandler(nullptr);
    view_->setInitialLoadHandler(nullptr);
    // A view inside the host is removed from it; a presented one has to be dismissed.
    if (attached_) view_->removeFromSuperview();
    else view_->dismiss(animated_);
    attached_ = false;
    view_.reset();
}

void SafariViewController::hide(const PLDInvokedUrlCommand& command) {
    // With no view open this does nothing, and the page still gets OK.
    dismissView();
    resultSender(command)(PLDPluginResult::resultWithStatus(PLDCommandStatus_OK));
}

}  // namespace pallad

/*
 * Runs a toast from the page's request to its closing record. `show` checks the options and stores
 * the toast in `current_`, `present` lays it out and fades it in, the end of that fade starts the
 * timer, and a tap, the timer, `hide`, a newer toast or a page reset leads to `close`. Callbacks
 * that arrive late are stopped by `whileOpen`, which looks at the toast's `closing` flag and at
 * whether toast and plugin still exist. Sizes, colours and durations come from the toast rules.
 */
#include "Toast.h"

#include "ToastRules.h"
#include "core/PLDViewController.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

constexpr double kFadeSeconds = 0.3;

// Null stands for a missing key; otherwise the pointer is into `options` and valid only as long as
// that object.
const Json* option(const Json& options, const char* key) {
    const auto found = options.find(key);
    return found == options.end() ? nullptr : &*found;
}

PLDPluginResult error(std::string_view message) {
    return PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR, std::string(message));
}

}  // namespace

Toast::Toast() : PLDPlugin(kClassName) {
    addAction("show", &Toast::show);
    addAction("hide", &Toast::hide);
}

void Toast::onReset() {
    if (current_) close(current_, {});
}

void Toast::dispose() {
    onReset();
    PLDPlugin::dispose();
}

void Toast::show(const PLDInvokedUrlCommand& command) {
    const auto sender = resultSender(command);
    const Json options = command.argumentAtIndex(0, Json::object(), PLDArgumentKind::Dictionary);
    // `present` reads the position again without a check and relies on this one.
    if (!toast::positionFromOption(option(options, "position"))) {
        sender(error(toast::kInvalidPositionMessage));
        return;
    }
    const Json* message = option(options, "message");
    if (!message || !message->is_string()) {
        sender(error("a toast needs a message"));
        return;
    }
    const auto host = webView();
    auto view = host ? platform::views().createToastView({}) : nullptr;
    // Tested before the old toast is closed, so a failed `show` leaves that toast on screen.
    if (!view) {
        sender(error("no toast can be shown here"));
        return;
    }
    if (current_) close(current_, "hide");
    const Json* data = option(options, "data");
    // The sender is stored because the same callback is answered a second time when the toast
    // closes.
    current_ = std::make_shared<Shown>(Shown{std::move(view), message->get<std::string>(),
                                             data ? std::optional<Json>(*data) : std::nullopt, sender});
    present(current_, options, *host);
    PLDPluginResult started(PLDCommandStatus_OK, std::nullopt);
    // Without this the closing record would find its callback already finished.
    started.setKeepCallback(true);
    sender(started);
}

void Toast::present(const std::shared_ptr<Shown>& shown, const Json& options, platform::View& host) {
    const auto look = toast::stylingFrom(option(options, "styling"));
    const platform::Rect hostFrame = host.frame();
    const platform::Size parent{hostFrame.width, hostFrame.height};
    auto& view = *shown->view;
    // The text and its size go in first, so that the measurement below is of this message.
    view.setText(shown->message, look.textColor, look.textSize);
    const auto layout = toast::layoutFor(view.measureText(toast::maxTextSize(parent)), parent, look);
    view.setTextFrame(layout.label);
    view.setCornerRadius(look.cornerRadius);
    view.setBackgroundColor(look.backgroundColor);
    const auto position = *toast::positionFromOption(option(options, "position"));
    const double addedY = toast::addedPixelsY(option(options, "addPixelsY"));
    view.setFrame(toast::placedBox(position, parent, {layout.box.width, layout.box.height}, addedY));
    view.setAlpha(0);
    view.setTapHandler(whileOpen(shown, [](Toast& plugin, const std::shared_ptr<Shown>& tapped) {
        plugin.close(tapped, "touch");
    }));
    // Sized and placed for the web view, shown above everything of the
    // controller's view (the launch view too) when there is one.
    const auto controller = viewController();
    const auto above = controller ? controller->view() : nullptr;
    (above ? *above : host).addSubview(shown->view);
    // The time counts from the end of the fade-in: "short" gives 2000 / 1000 = 2 seconds, so with
    // both fades the toast is seen for about 0.3 + 2 + 0.3 = 2.6 seconds.
    const double seconds = toast::durationMilliseconds(option(options, "duration")) / 1000;
    view.animateAlpha(look.opacity, kFadeSeconds,
                      whileOpen(shown, [seconds](Toast& plugin, const std::shared_ptr<Shown>& faded) {
                          plugin.startTimer(faded, seconds);
                      }));
}

std::function<void()> Toast::whileOpen(const std::shared_ptr<Shown>& shown,
                                       std::function<void(Toast&, const std::shared_ptr<Shown>&)> step) {
    // Both pointers are weak: the toast owns its view and the view keeps the tap handler, so a
    // strong pointer to the toast would form a cycle.
    return [self = weak_from_this(), weak = std::weak_ptr<Shown>(shown), step = std::move(step)] {
        auto plugin = std::static_pointer_cast<Toast>(self.lock());
        auto open = weak.lock();
        if (plugin && open && !open->closing) step(*plugin, open);
    };
}

void Toast::startTimer(const std::shared_ptr<Shown>& shown, double seconds) {
    // The id is kept so that `close` can cancel the timer when a tap or a newer toast comes first.
    shown->timer = platform::timers().schedule(
        "toast duration", seconds,
        whileOpen(shown, [](Toast& plugin, const std::shared_ptr<Shown>& expired) { plugin.close(expired, "hide"); }));
}

void Toast::close(const std::shared_ptr<Shown>& shown, std::string_view event) {
    // Set first, so that a fade-in still under way cannot start the timer when it ends.
    shown->closing = true;
    if (shown->timer != 0) platform::timers().cancel(shown->timer);
    shown->view->setTapHandler(nullptr);
    // The callback owns the view, since the toast's own record may be gone before the fade-out
    // ends.
    shown->view->animateAlpha(0, kFadeSeconds, [view = shown->view] { view->removeFromSuperview(); });
    if (!event.empty()) {
        shown->sender(PLDPluginResult(PLDCommandStatus_OK, toast::closingRecord(event, shown->message, shown->data)));
    }
    // `shown` may be a reference to `current_` itself, so nothing may use it after this reset.
    if (current_ == shown) current_.reset();
}

void Toast::hide(const PLDInvokedUrlCommand& command) {
    // The toast's own `show` gets its "hide" record before this call is answered; with no toast
    // the answer is the same.
    if (current_) close(current_, "hide");
    resultSender(command)(PLDPluginResult(PLDCommandStatus_OK, std::nullopt));
}

}  // namespace pallad

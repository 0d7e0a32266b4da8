/*
 * Follows the page's focus through an injected script, turns the reports into keyboard events, and
 * carries out the page's blur and scroll commands by running scripts in the web view.
 * pluginInitialize sets up the message handler, the watcher and the page-load observer; from then
 * on reports reach onFocusReport, which sends the event scripts through the command delegate. The
 * scroll flag is kept so that a page loaded later can be put into the same state.
 */
#include "VorelKeyboard.h"

#include "KeyboardScripts.h"
#include "base/Log.h"

namespace pallad {
namespace {

// The command's boolean argument; nothing when it is absent or null.
std::optional<bool> flagArgument(const PLDInvokedUrlCommand& command) {
    const auto argument = command.argumentAtIndex(0);
    if (!argument || argument->is_null()) return std::nullopt;
    if (argument->is_boolean()) return argument->get<bool>();
    // Any number but zero counts as true: 0 gives false, 1 and 0.5 give true. Text such as "true"
    // falls through and gives nothing.
    if (argument->is_number()) return argument->get<double>() != 0;
    return std::nullopt;
}

}  // namespace

VorelKeyboard::VorelKeyboard() : PLDPlugin(kClassName) {
    addAction("hideKeyboardAccessoryBar", &VorelKeyboard::hideKeyboardAccessoryBar);
    addAction("disableScroll", &VorelKeyboard::disableScroll);
    addAction("close", &VorelKeyboard::close);
    addAction("show", &VorelKeyboard::show);
}

void VorelKeyboard::pluginInitialize() {
    hidesAccessoryBar_ = true;
    const auto view = webView();
    if (!view) return;
    // Registered before the watcher runs, so that its first report finds a handler. The weak
    // pointer keeps the callback from extending the plugin's life or using it after its end.
    view->addScriptMessageHandler(keyboard::kMessageHandlerName, [weak = weak_from_this()](Json body) {
        if (auto self = weak.lock()) static_cast<VorelKeyboard&>(*self).onFocusReport(body);
    });
    // Later pages get the watcher before their own scripts; the page shown
    // now gets it at once.
    view->addUserScript(keyboard::focusWatchScript(), false);
    evaluate(keyboard::focusWatchScript());
    PLDNotificationCenter::defaultCenter().addObserver(this, PLDPageDidLoadNotification, view.get(),
                                                       [this](const PLDNotification&) {
                                                           if (scrollDisabled_) evaluate(keyboard::scrollHoldScript(true));
                                                       });
}

void VorelKeyboard::hideKeyboardAccessoryBar(const PLDInvokedUrlCommand& command) {
    if (const auto hide = flagArgument(command)) hidesAccessoryBar_ = *hide;
}

void VorelKeyboard::disableScroll(const PLDInvokedUrlCommand& command) {
    const auto disable = flagArgument(command);
    // Without a usable flag, or with one that changes nothing, no script runs.
    if (!disable || *disable == scrollDisabled_) return;
    scrollDisabled_ = *disable;
    evaluate(keyboard::scrollHoldScript(scrollDisabled_));
}

void VorelKeyboard::close(const PLDInvokedUrlCommand&) { evaluate(keyboard::blurScript()); }

void VorelKeyboard::show(const PLDInvokedUrlCommand&) {
    log("Showing keyboard not supported in iOS due to platform limitations.");
}

void VorelKeyboard::onFocusReport(const Json& body) {
    // A repeated report is dropped, so two true reports in a row raise the shown events once. The
    // new state is recorded even when there is no delegate to send the events.
    if (!body.is_boolean() || body.get<bool>() == visible_) return;
    visible_ = body.get<bool>();
    const auto delegate = commandDelegate();
    if (!delegate) return;
    for (const auto& script : visible_ ? keyboard::shownScripts(0) : keyboard::hiddenScripts()) delegate->evalJs(script);
}

void VorelKeyboard::evaluate(const std::string& script) {
    if (const auto view = webView()) view->evaluateJavaScript(script, nullptr);
}

}  // namespace pallad

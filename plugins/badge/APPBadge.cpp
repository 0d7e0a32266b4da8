/*
 * Keeps the application's badge number, shows it on the desktop's launcher and stores it in the
 * user defaults, beside a configuration value the page can save and load. Page requests that set,
 * clear or read the number are posted to the main queue, while writes to the defaults and reads of
 * the configuration run in the background. The number sits in a shared block that the background
 * write holds too. At start the stored number is read back and, if above zero, shown again.
 */
#include "APPBadge.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "base/Log.h"
#include "core/PLDBundle.h"
#include "core/PLDUserDefaults.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

constexpr std::string_view kConfigKey = "APPBadgeConfigKey";
constexpr std::string_view kNumberKey = "APPBadgeNumber";
constexpr double kLargest = std::numeric_limits<std::int32_t>::max();

std::int32_t clamped(double value) {
    // Written as a negation so that NaN, which fails every comparison, gives 0 just as negative
    // values do. The upper bound is tested before the cast because converting a double outside the
    // integer's range is undefined.
    if (!(value > 0)) return 0;
    return value >= kLargest ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(value);
}

// A text's leading integer: optional blanks and sign, then digits; 0 when
// there are none.
double leadingInteger(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    double value = 0;
    // Reading stops once the value passes the 32-bit maximum, so a long run of digits cannot grow
    // without bound. "99999999999" stops at 9999999999, which clamped then cuts to 2147483647.
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && value <= kLargest; ++at) {
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

PLDPluginResult numberResult(std::int32_t number) {
    return PLDPluginResult::resultWithStatusMessageAsDouble(PLDCommandStatus_OK, number);
}

}  // namespace

APPBadge::APPBadge() : PLDPlugin(kClassName) {
    addAction("load", &APPBadge::load);
    addAction("save", &APPBadge::save);
    addAction("clear", &APPBadge::clear);
    addAction("set", &APPBadge::set);
    addAction("get", &APPBadge::get);
    addAction("check", &APPBadge::check);
    addAction("request", &APPBadge::request);
}

void APPBadge::pluginInitialize() {
    const auto stored = PLDUserDefaults::standardUserDefaults()->objectForKey(kNumberKey);
    // A stored value that is missing or not a number counts as 0, and one out of range is clamped.
    kept_->number = stored && stored->is_number() ? clamped(stored->get<double>()) : 0;
    // The desktop forgets the badge when the application ends; show the kept one again.
    if (kept_->number > 0) platform::launcherBadge().show(PLDBundle::mainAppIdentifier(), kept_->number);
}

// Turns the page's argument into a badge number: true gives 1, 2.9 gives 2, "12abc" gives 12 and
// -4 gives 0. A missing argument or another type gives nothing, which set takes as keeping the
// current number.
std::optional<std::int32_t> APPBadge::requestedNumber(const std::optional<Json>& argument) {
    if (!argument) return std::nullopt;
    if (argument->is_boolean()) return argument->get<bool>() ? 1 : 0;
    if (argument->is_number()) return clamped(std::trunc(argument->get<double>()));
    if (argument->is_string()) return clamped(leadingInteger(argument->get<std::string>()));
    return std::nullopt;
}

// The queued work holds only a weak reference. If the plugin is gone when its turn comes, the work
// is dropped and the page gets no answer from it.
void APPBadge::onMainQueue(std::string_view label, std::function<void(APPBadge&)> work) {
    platform::mainQueue().post(label, [self = std::weak_ptr<PLDPlugin>(weak_from_this()), work = std::move(work)] {
        if (auto plugin = self.lock()) work(static_cast<APPBadge&>(*plugin));
    });
}

// Memory and launcher change at once, and storage follows in the background. Without a delegate
// the number is shown but not stored.
void APPBadge::setBadgeNumber(std::int32_t number) {
    kept_->number = number;
    platform::launcherBadge().show(PLDBundle::mainAppIdentifier(), number);
    auto delegate = commandDelegate();
    if (!delegate) return;
    // Whichever write runs last stores the newest number.
    delegate->runInBackground([kept = kept_] {
        // The lock must cover the read as well as the write. Otherwise one task could read 3,
        // another store 5, and the first then put 3 back over it.
        const std::lock_guard lock(kept->writing);
        const std::int32_t newest = kept->number;
        if (!PLDUserDefaults::standardUserDefaults()->setObject(newest, kNumberKey)) {
            log("APPBadge: the badge number {} could not be kept", newest);
        }
    });
}

void APPBadge::load(const PLDInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    if (!delegate) return;
    delegate->runInBackground([sender = resultSender(command)] {
        const auto stored = PLDUserDefaults::standardUserDefaults()->objectForKey(kConfigKey);
        // A configuration that was never saved is answered as JSON null with an OK status.
        sender(PLDPluginResult(PLDCommandStatus_OK, stored.value_or(Json())));
    });
}

void APPBadge::save(const PLDInvokedUrlCommand& command) {
    auto delegate = commandDelegate();
    if (!delegate) return;
    // The page hears nothing either way; a failure goes to the log.
    delegate->runInBackground([config = command.argumentAtIndex(0, Json())] {
        if (!PLDUserDefaults::standardUserDefaults()->setObject(config, kConfigKey)) {
            log("APPBadge: the configuration could not be saved");
        }
    });
}

void APPBadge::clear(const PLDInvokedUrlCommand& command) {
    onMainQueue("badge.clear", [sender = resultSender(command)](APPBadge& badge) {
        badge.setBadgeNumber(0);
        sender(numberResult(0));
    });
}

void APPBadge::set(const PLDInvokedUrlCommand& command) {
    onMainQueue("badge.set", [sender = resultSender(command),
                              requested = requestedNumber(command.argumentAtIndex(0))](APPBadge& badge) {
        // The fallback is read when the work runs, not when the command arrives, so it is the
        // number current at that moment. With 5 kept, an array as argument leaves 5 and answers 5.
        const std::int32_t number = requested.value_or(badge.kept_->number);
        badge.setBadgeNumber(number);
        sender(numberResult(number));
    });
}

// Even a plain read goes through the main queue, where set and clear change the number.
void APPBadge::get(const PLDInvokedUrlCommand& command) {
    onMainQueue("badge.get", [sender = resultSender(command)](APPBadge& badge) {
        sender(numberResult(badge.kept_->number));
    });
}

void APPBadge::check(const PLDInvokedUrlCommand& command) {
    // A badge can be shown wherever the desktop can be told; nobody is asked.
    platform::launcherBadge().checkAvailable([sender = resultSender(command)](bool available) {
        sender(PLDPluginResult::resultWithStatusMessageAsBool(PLDCommandStatus_OK, available));
    });
}

// The page gets the same availability flag as from check.
void APPBadge::request(const PLDInvokedUrlCommand& command) { check(command); }

}  // namespace pallad

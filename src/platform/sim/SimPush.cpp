/*
 * Simulates a push notification service and the presenter of notifications. Most program calls
 * pass their name and arguments to record(), and those that expect an answer also leave their
 * callbacks in pending through await(). Nothing there is answered until the test calls succeed()
 * or fail() with the operation's name. Events go the other way: arriveInForeground(), open(),
 * change() and the in-app message methods run the handlers the program has set, directly on the
 * caller's thread.
 */
#include "platform/sim/SimPush.h"

#include <algorithm>

#include "base/JsonMembers.h"

namespace pallad::platform {

void SimPushClient::configure(const PushClientSettings& given) {
    settings = given;
    // Consent is only ever switched on here; configuring again without the requirement does not
    // lift it.
    if (given.requiresPrivacyConsent) consentRequired = true;
}

void SimPushClient::setAppId(const std::optional<std::string>& appId) { record("setAppId", textOrNull(appId)); }

void SimPushClient::initWithLaunchOptions(const std::optional<Json>& launchOptions) {
    record("initWithLaunchOptions", launchOptions ? *launchOptions : Json(nullptr));
}

void SimPushClient::setNotificationWillShowInForegroundHandler(
    std::function<void(PushNotification, PushDisplayCompletion)> handler) {
    foreground_ = std::move(handler);
}

void SimPushClient::setNotificationOpenedHandler(std::function<void(PushOpenedResult)> handler) {
    opened_ = std::move(handler);
    // Opens that came before any handler are delivered now, oldest first. Setting an empty handler
    // leaves them held.
    while (opened_ && !heldOpens_.empty()) {
        auto opened = std::move(heldOpens_.front());
        heldOpens_.pop_front();
        opened_(std::move(opened));
    }
}

void SimPushClient::addObserver(PushObserverKind kind, std::function<void(Json)> observer) {
    ++observerRegistrations[kind];
    // Observers add up: registering the same one twice means it is called twice for each change.
    observers_[kind].push_back(std::move(observer));
}

void SimPushClient::await(const std::string& operation, std::function<void(Json)> succeed, PushFailure fail) {
    // The name given here is the one that succeed() and fail() search for, so it has to match
    // exactly.
    pending.push_back({operation, std::move(succeed), std::move(fail)});
}

// An answer of nothing, for the calls whose success carries no message.
std::function<void(Json)> SimPushClient::ignoringResult(PushDone success) {
    return [success = std::move(success)](const Json&) { success(); };
}

void SimPushClient::promptForPushNotifications(bool fallbackToSettings, std::function<void(bool)> answer) {
    record("promptForPushNotifications", fallbackToSettings);
    // Only the JSON value true counts as accepted; null or false answers false. There is no
    // failure callback, so fail() would remove the call without telling the caller anything.
    await("promptForPushNotifications", [answer](const Json& accepted) { answer(accepted == true); }, nullptr);
}

void SimPushClient::registerForProvisionalAuthorization(std::function<void(bool)> answer) {
    record("registerForProvisionalAuthorization", nullptr);
    await("registerForProvisionalAuthorization", [answer](const Json& accepted) { answer(accepted == true); },
          nullptr);
}

void SimPushClient::setLanguage(const std::string& language, PushDone success, PushFailure failure) {
    record("setLanguage", language);
    await("setLanguage", ignoringResult(std::move(success)), std::move(failure));
}

void SimPushClient::getTags(PushAnswer success) {
    record("getTags", nullptr);
    await("getTags", std::move(success), nullptr);
}

void SimPushClient::setEmail(const std::string& email, const std::optional<std::string>& hash, PushDone success,
                             PushFailure failure) {
    // A missing hash is still recorded, as null, so the arguments keep their positions.
    record("setEmail", {email, textOrNull(hash)});
    await("setEmail", ignoringResult(std::move(success)), std::move(failure));
}

void SimPushClient::logoutEmail(PushDone success, PushFailure failure) {
    record("logoutEmail", nullptr);
    await("logoutEmail", ignoringResult(std::move(success)), std::move(failure));
}

void SimPushClient::setSMSNumber(const std::string& number, const std::optional<std::string>& hash,
                                 PushAnswer success, PushFailure failure) {
    record("setSMSNumber", {number, textOrNull(hash)});
    await("setSMSNumber", std::move(success), std::move(failure));
}

void SimPushClient::logoutSMSNumber(PushAnswer success, PushFailure failure) {
    record("logoutSMSNumber", nullptr);
    await("logoutSMSNumber", std::move(success), std::move(failure));
}

void SimPushClient::setExternalUserId(const std::string& id, const std::optional<std::string>& hash,
                                      PushAnswer success, PushFailure failure) {
    record("setExternalUserId", {id, textOrNull(hash)});
    await("setExternalUserId", std::move(success), std::move(failure));
}

void SimPushClient::removeExternalUserId(PushAnswer success, PushFailure failure) {
    record("removeExternalUserId", nullptr);
    await("removeExternalUserId", std::move(success), std::move(failure));
}

void SimPushClient::postNotification(const Json& notification, PushAnswer success, PushFailure failure) {
    record("postNotification", notification);
    await("postNotification", std::move(success), std::move(failure));
}

void SimPushClient::setInAppMessageClickHandler(std::function<void(InAppMessageAction)> handler) {
    inAppClick_ = std::move(handler);
}

void SimPushClient::setInAppMessageLifecycleHandler(std::function<void(InAppMessageEvent, Json)> handler) {
    inAppLifecycle_ = std::move(handler);
}

void SimPushClient::addTriggers(const Json& added) {
    record("addTriggers", added);
    // Merges by key: adding b=3 to a=1, b=2 leaves a=1, b=3. Anything but an object is recorded
    // yet changes no trigger.
    if (added.is_object()) triggers.update(added);
}

void SimPushClient::removeTriggersForKeys(const std::vector<std::string>& keys) {
    record("removeTriggersForKeys", keys);
    // A key that has no trigger is passed over.
    for (const auto& key : keys) triggers.erase(key);
}

std::optional<Json> SimPushClient::getTriggerValueForKey(const std::string& key) {
    const auto found = triggers.find(key);
    // An absent key gives no value at all, which differs from a trigger whose stored value is JSON
    // null.
    if (found == triggers.end()) return std::nullopt;
    return *found;
}

void SimPushClient::sendOutcome(const PushOutcome& outcome, PushAnswer success, PushFailure failure) {
    // The middle place is null when the outcome has no value, so the unique flag stays third.
    record("sendOutcome", {outcome.name, outcome.value ? Json(*outcome.value) : Json(nullptr), outcome.unique});
    await("sendOutcome", std::move(success), std::move(failure));
}

void SimPushClient::setLocationShared(bool shared) {
    record("setLocationShared", shared);
    locationShared = shared;
}

void SimPushClient::enterLiveActivity(const std::string& activityId, const std::string& token, PushAnswer success,
                                      PushFailure failure) {
    record("enterLiveActivity", {activityId, token});
    await("enterLiveActivity", std::move(success), std::move(failure));
}

void SimPushClient::exitLiveActivity(const std::string& activityId, PushAnswer success, PushFailure failure) {
    record("exitLiveActivity", activityId);
    await("exitLiveActivity", std::move(success), std::move(failure));
}

void SimPushClient::arriveInForeground(const PushNotification& notification) {
    // The handler decides what is displayed by calling this, at once or later; it uses the client,
    // which must still exist by then. Whatever it passes is appended, an empty value included.
    auto completion = [this](std::optional<PushNotification> shown) { displayed.push_back(std::move(shown)); };
    if (foreground_) {
        foreground_(notification, completion);
    } else {
        // With no handler the notification is displayed unchanged.
        completion(notification);
    }
}

void SimPushClient::open(const PushOpenedResult& opened) {
    if (opened_) {
        opened_(opened);
    } else {
        // Kept until setNotificationOpenedHandler() supplies a handler, as when a notification is
        // opened before the program is ready for it.
        heldOpens_.push_back(opened);
    }
}

void SimPushClient::change(PushObserverKind kind, const Json& change) {
    // Observers of this kind are called in the order they registered; other kinds hear nothing.
    for (const auto& observer : observers_[kind]) observer(change);
}

void SimPushClient::inAppMessage(InAppMessageEvent event, const Json& message) {
    if (inAppLifecycle_) inAppLifecycle_(event, message);
}

void SimPushClient::clickInAppMessage(const InAppMessageAction& action) {
    if (inAppClick_) inAppClick_(action);
}

bool SimPushClient::succeed(const std::string& operation, const Json& result) {
    // Takes the oldest waiting call of that name: after two setEmail calls, the first succeed()
    // answers the first and the next one the second.
    const auto call = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.operation == operation; });
    if (call == pending.end()) return false;
    // The callback is moved out and the entry erased before it runs, because it may start another
    // operation, and appending to pending could invalidate the iterator.
    auto succeed = std::move(call->succeed);
    pending.erase(call);
    if (succeed) succeed(result);
    // True means that a call was waiting, even if it had no callback to run.
    return true;
}

bool SimPushClient::fail(const std::string& operation, const PushError& error) {
    const auto call = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.operation == operation; });
    if (call == pending.end()) return false;
    auto fail = std::move(call->fail);
    // Erasing the entry also discards its success callback, so a call is answered once, either
    // way.
    pending.erase(call);
    if (fail) fail(error);
    return true;
}

std::vector<Json> SimPushClient::callsOf(const std::string& operation) const {
    std::vector<Json> found;
    // Arguments come back in the order of the calls, and the list is empty if the operation was
    // never called.
    for (const auto& call : calls) {
        if (call.operation == operation) found.push_back(call.arguments);
    }
    return found;
}

void SimNotificationPresenter::show(const std::string& key, const PresentedNotification& notification,
                                    std::function<void()> clicked) {
    // Keeps one notification per key. Showing a key again moves it to the end, and the old click
    // callback is dropped without being run.
    std::erase_if(shown, [&](const Shown& old) { return old.key == key; });
    shown.push_back({key, notification, std::move(clicked)});
}

void SimNotificationPresenter::close(const std::string& key) {
    // Closing does not count as a click, so the callback is not run; an unknown key does nothing.
    std::erase_if(shown, [&](const Shown& old) { return old.key == key; });
}

bool SimNotificationPresenter::click(const std::string& key) {
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const Shown& s) { return s.key == key; });
    if (found == shown.end()) return false;
    auto clicked = std::move(found->clicked);
    // Removed before the callback runs, so the callback can show a new notification under the same
    // key and have it stay. A second click on the old one returns false.
    shown.erase(found);
    if (clicked) clicked();
    return true;
}

}  // namespace pallad::platform

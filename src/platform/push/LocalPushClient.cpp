/*
 * Keeps the user's push choices in one JSON object, state_, and derives from it whether the
 * delivery source should run. Setters change state_, call keep() to queue a save and, where the
 * choice affects receiving, call updateDeliveries(), which starts or stops source_. A delivery
 * passes through delivered(), which drops repeats, then goes to the foreground handler or straight
 * to present(), and a click on it ends in opened(). configure() must come before
 * initWithLaunchOptions(), which loads the file that configure() names. Callbacks hold only weak
 * pointers to the client, so work that is still queued does nothing once it is gone.
 */
#include "platform/push/LocalPushClient.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/JsonMembers.h"
#include "base/JsonParser.h"
#include "base/Log.h"
#include "base/Uuid.h"
#include "platform/Platform.h"

namespace pallad::platform::push {

namespace {

// The permission as it is kept, and its status number in the device state.
constexpr std::pair<const char*, int> kPermissionNames[] = {
    {"notDetermined", 0}, {"denied", 1}, {"authorized", 2}, {"provisional", 3}};

// Accepts 1 to 35 ASCII letters, digits and hyphens, without checking that the language exists.
// "pt-BR" passes and "pt_BR" fails on the underscore. The ranges are spelled out so that the
// result does not depend on the C locale.
bool validLanguage(const std::string& language) {
    return !language.empty() && language.size() <= 35 && std::all_of(language.begin(), language.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace

LocalPushClient::LocalPushClient(SourceFactory sources) : sources_(std::move(sources)) {}

// A save queued by keep() can no longer run here, since its weak pointer has expired, so the
// waiting state is written directly.
LocalPushClient::~LocalPushClient() {
    if (source_) source_->stop();
    keepNow();
}

void LocalPushClient::close() {
    // Set before updateDeliveries(), which then stops the source; as nothing clears the flag,
    // later calls cannot start it again.
    closed_ = true;
    updateDeliveries();
    keepNow();
}

// Needs the client to be owned by a shared_ptr: without an owner the weak pointer is empty and the
// task is dropped. The pointer locked for the call keeps the client alive until the task returns.
void LocalPushClient::later(std::string_view label, std::function<void(LocalPushClient&)> task) {
    platform::mainQueue().post(label, [weak = weak_from_this(), task = std::move(task)] {
        if (auto self = weak.lock()) task(*self);
    });
}

// Only stores the settings and names the file; nothing is loaded and the stream is not started or
// stopped here.
void LocalPushClient::configure(const PushClientSettings& settings) {
    settings_ = settings;
    file_ = PushStateFile(settings.stateFile);
}

void LocalPushClient::initWithLaunchOptions(const std::optional<Json>&) {
    // The file is loaded on the first call only, because a second load would overwrite changes
    // made to state_ since then.
    if (!started_) {
        started_ = true;
        state_ = file_.load();
        // The user id is made once, when the file holds none, and stays the same over later runs.
        if (!stringMember(state_, "userId")) {
            state_["userId"] = randomUuidText();
            keep();
        }
    }
    updateDeliveries();
}

void LocalPushClient::keep() {
    // Every change of one turn (a burst of deliveries) is one save.
    if (std::exchange(unsaved_, true)) return;
    later("push: keep the state", [](LocalPushClient& self) { self.save(); });
}

void LocalPushClient::save() {
    // Clearing the flag lets the next keep() queue a new save, and makes a task still queued after
    // keepNow() do nothing.
    if (std::exchange(unsaved_, false)) file_.save(state_);
}

void LocalPushClient::keepNow() {
    // The newest state has to be handed to file_ before the flush, or the flush would miss it.
    save();
    file_.flush();
}

void LocalPushClient::setLogLevel(int logLevel, int) { logLevel_ = logLevel; }

void LocalPushClient::log(int level, const std::string& message) {
    // Higher levels are more detailed. The initial limit of 4 lets through the levels 3 and 4 used
    // in this class; a limit of 3 hides the level 4 message of present().
    if (level <= logLevel_) pallad::log("Push: {}", message);
}

void LocalPushClient::setNotificationWillShowInForegroundHandler(
    std::function<void(PushNotification, PushDisplayCompletion)> handler) {
    foreground_ = std::move(handler);
}

void LocalPushClient::setNotificationOpenedHandler(std::function<void(PushOpenedResult)> handler) {
    opened_ = std::move(handler);
    // Opens held while no handler was set are queued oldest first. Setting an empty handler leaves
    // them held.
    while (opened_ && !heldOpens_.empty()) {
        later("push: notification opened", [opened = std::move(heldOpens_.front())](LocalPushClient& self) {
            // The handler is looked up when the task runs, so one replaced in the meantime gets
            // the open, and a cleared one is not called.
            if (self.opened_) self.opened_(opened);
        });
        heldOpens_.pop_front();
    }
}

void LocalPushClient::addObserver(PushObserverKind kind, std::function<void(Json)> observer) {
    observers_[kind].push_back(std::move(observer));
}

void LocalPushClient::notifyObservers(PushObserverKind kind, const Json& from, const Json& to) {
    // Setters may call this without checking whether they changed anything, as equal states tell
    // nobody.
    if (from == to) return;
    later("push: state changed", [kind, change = Json{{"from", from}, {"to", to}}](LocalPushClient& self) {
        for (const auto& observer : self.observers_[kind]) observer(change);
    });
}

// The position in kPermissionNames is cast to the enum, so both must keep the same order: "denied"
// at index 1 becomes Permission::Denied. A missing or unknown text counts as not determined.
LocalPushClient::Permission LocalPushClient::permission() const {
    const auto kept = stringMember(state_, "permission");
    for (std::size_t i = 0; i < std::size(kPermissionNames); ++i) {
        if (kept && *kept == kPermissionNames[i].first) return static_cast<Permission>(i);
    }
    return Permission::NotDetermined;
}

// A provisional permission reports hasPrompted as false, since it was given without asking the
// user.
Json LocalPushClient::permissionState() const {
    const auto current = permission();
    return {{"status", kPermissionNames[static_cast<int>(current)].second},
            {"hasPrompted", current == Permission::Authorized || current == Permission::Denied},
            {"provisional", current == Permission::Provisional}};
}

// isSubscribed follows source_, not a kept flag, so it changes only when updateDeliveries() starts
// or stops the stream.
Json LocalPushClient::subscriptionState() const {
    return {{"isSubscribed", isSubscribed()},
            {"isPushDisabled", state_.value("pushDisabled", false)},
            {"userId", textOrNull(stringMemberCopy(state_, "userId"))},
            {"pushToken", nullptr}};
}

// Compares the state around the change, so `change` must call updateDeliveries() itself; a stream
// started or stopped after it returns would not be reported.
void LocalPushClient::changeSubscription(const std::function<void()>& change) {
    const Json before = subscriptionState();
    change();
    notifyObservers(PushObserverKind::Subscription, before, subscriptionState());
}

void LocalPushClient::setPermission(Permission granted) {
    // Taken before state_ changes, as permissionState() reads the kept permission and would
    // otherwise show the new one on both sides.
    const Json before = permissionState();
    changeSubscription([&] {
        state_["permission"] = kPermissionNames[static_cast<int>(granted)].first;
        keep();
        updateDeliveries();
    });
    notifyObservers(PushObserverKind::Permission, before, permissionState());
}

// Shows the prompt while the permission is undetermined or provisional. Once the user has chosen,
// the kept answer is given again without a prompt.
void LocalPushClient::promptForPushNotifications(bool, std::function<void(bool)> answer) {
    const auto current = permission();
    if (current == Permission::Authorized || current == Permission::Denied) {
        // Asked before: the desktop has no settings page to send the user to.
        later("push: permission answer", [answer, current](LocalPushClient&) { answer(current == Permission::Authorized); });
        return;
    }
    // One prompt at a time: a request while it is open waits for its answer.
    waitingForPrompt_.push_back(std::move(answer));
    // A second entry means an alert is already open, and its answer will serve this request too.
    if (waitingForPrompt_.size() > 1) return;
    const std::string app = settings_.appName.empty() ? "This application" : "\u201c" + settings_.appName + "\u201d";
    AlertRequest request{app + " would like to show you notifications",
                         "They appear on your desktop, also while the application is not in front.",
                         {{"Don\u2019t Allow", true}, {"Allow", false}},
                         std::nullopt};
    platform::alerts().present(request, [weak = weak_from_this()](AlertAnswer chosen) {
        // Button indexes follow the order of the list above: 0 is "Don’t Allow" and 1 is "Allow".
        // Reordering the buttons would turn the answers around.
        const bool accepted = chosen.button == 1;
        if (auto self = weak.lock()) {
            self->setPermission(accepted ? Permission::Authorized : Permission::Denied);
            // The permission is already set when the answers are queued, so a callback that reads
            // the device state sees the new one. The exchange empties the list, which marks the
            // prompt as closed.
            for (auto& waiting : std::exchange(self->waitingForPrompt_, {})) {
                self->later("push: permission answer",
                            [waiting = std::move(waiting), accepted](LocalPushClient&) { waiting(accepted); });
            }
        }
    });
}

void LocalPushClient::registerForProvisionalAuthorization(std::function<void(bool)> answer) {
    // Quietly allowed until the user is asked.
    if (permission() == Permission::NotDetermined) setPermission(Permission::Provisional);
    // Read again after the possible change. An earlier refusal is left alone and answers false,
    // while authorized and provisional both answer true.
    const auto current = permission();
    later("push: permission answer", [answer, current](LocalPushClient&) {
        answer(current == Permission::Authorized || current == Permission::Provisional);
    });
}

void LocalPushClient::disablePush(bool disabled) {
    changeSubscription([&] {
        state_["pushDisabled"] = disabled;
        keep();
        updateDeliveries();
    });
}

// Collects kept values, triggers of this run and derived flags into a new object. Fields for a
// token, e-mail and SMS are fixed at null or false, because those subscriptions always fail here.
Json LocalPushClient::deviceState() {
    const auto current = permission();
    return {
        {"hasNotificationPermission", current == Permission::Authorized || current == Permission::Provisional},
        {"notificationPermissionStatus", kPermissionNames[static_cast<int>(current)].second},
        {"isPushDisabled", state_.value("pushDisabled", false)},
        {"isSubscribed", isSubscribed()},
        {"userId", textOrNull(stringMemberCopy(state_, "userId"))},
        {"pushToken", nullptr},
        {"emailAddress", nullptr},
        {"emailUserId", nullptr},
        {"isEmailSubscribed", false},
        {"smsNumber", nullptr},
        {"smsUserId", nullptr},
        {"isSMSSubscribed", false},
        {"externalUserId", textOrNull(stringMemberCopy(state_, "externalUserId"))},
        {"language", textOrNull(stringMemberCopy(state_, "language"))},
        {"tags", state_.value("tags", Json::object())},
        {"triggers", triggers_},
        {"requiresUserPrivacyConsent", requiresUserPrivacyConsent()},
        {"isLocationShared", isLocationShared()},
    };
}

// Success means only that the code was kept in state_. An invalid code leaves the previous
// language in place and fails on a later turn.
void LocalPushClient::setLanguage(const std::string& language, PushDone success, PushFailure failure) {
    if (!validLanguage(language)) {
        later("push: failure", [failure, language](LocalPushClient&) {
            failure({"Invalid language code", {{"error", "Invalid language code: " + language}}});
        });
        return;
    }
    state_["language"] = language;
    keep();
    later("push: answer", [success](LocalPushClient&) { success(); });
}

void LocalPushClient::getTags(PushAnswer success) {
    // The tags are read when the task runs, so changes made later in the same turn are part of the
    // answer.
    later("push: answer", [success](LocalPushClient& self) { success(self.state_.value("tags", Json::object())); });
}

// Merges into the kept tags: keys not named stay as they are, and null or empty text removes a
// key. With {"a": "1", "b": "2"} kept, sending {"a": "", "c": 5} leaves {"b": "2", "c": "5"}.
void LocalPushClient::sendTags(const Json& tags) {
    if (!tags.is_object()) return;
    Json kept = state_.value("tags", Json::object());
    for (const auto& [key, value] : tags.items()) {
        if (value.is_null() || value == "") {
            kept.erase(key);
        } else if (value.is_string()) {
            kept[key] = value;
        } else if (value.is_primitive()) {
            // Numbers and booleans are stored as their JSON text, so 5 becomes "5" and true
            // becomes "true", and each tag added here is a string.
            kept[key] = value.dump();
        } else {
            // Objects and arrays are skipped one by one; the other tags of the same call are still
            // kept, and an older value under this key stays.
            log(3, "the tag " + key + " is neither text nor a number and was not kept");
        }
    }
    state_["tags"] = std::move(kept);
    keep();
}

void LocalPushClient::deleteTags(const std::vector<std::string>& keys) {
    Json kept = state_.value("tags", Json::object());
    // Erasing a key that is not there does nothing, so unknown keys are harmless.
    for (const auto& key : keys) kept.erase(key);
    state_["tags"] = std::move(kept);
    keep();
}

// `what` starts the sentence and must be a plural, as in "Outcomes need a push service". The same
// text serves as the description and as the "error" member.
PushError LocalPushClient::noService(const std::string& what) {
    const std::string text = what + " need a push service, and none is configured on this device";
    return {text, {{"error", text}}};
}

void LocalPushClient::failWithoutService(const PushFailure& failure, const std::string& what) {
    later("push: failure", [failure, what](LocalPushClient&) { failure(noService(what)); });
}

void LocalPushClient::setEmail(const std::string&, const std::optional<std::string>&, PushDone,
                               PushFailure failure) {
    failWithoutService(failure, "E-mail subscriptions");
}

void LocalPushClient::logoutEmail(PushDone, PushFailure failure) {
    failWithoutService(failure, "E-mail subscriptions");
}

void LocalPushClient::setSMSNumber(const std::string&, const std::optional<std::string>&, PushAnswer,
                                   PushFailure failure) {
    failWithoutService(failure, "SMS subscriptions");
}

void LocalPushClient::logoutSMSNumber(PushAnswer, PushFailure failure) {
    failWithoutService(failure, "SMS subscriptions");
}

// The id is only kept locally and the hash is ignored. The answer has the form {"push":
// {"success": true}}, and removeExternalUserId() gives the same.
void LocalPushClient::setExternalUserId(const std::string& id, const std::optional<std::string>&, PushAnswer success,
                                        PushFailure) {
    state_["externalUserId"] = id;
    keep();
    later("push: answer", [success](LocalPushClient&) { success({{"push", {{"success", true}}}}); });
}

void LocalPushClient::removeExternalUserId(PushAnswer success, PushFailure) {
    state_.erase("externalUserId");
    keep();
    later("push: answer", [success](LocalPushClient&) { success({{"push", {{"success", true}}}}); });
}

void LocalPushClient::postNotification(const Json&, PushAnswer, PushFailure failure) {
    later("push: failure", [failure](LocalPushClient&) {
        auto error = noService("Posted notifications");
        // Replaces the plain "error" member of noService() with the message under "returned" and
        // "errors", so this failure has a different shape from the others.
        error.userInfo = {{"returned", {{"errors", {error.description}}}}};
        failure(error);
    });
}

// Tells whether consent is still missing, not whether it was ever demanded: once consentGiven is
// true the result is false, even with the configuration requiring it.
bool LocalPushClient::requiresUserPrivacyConsent() {
    const bool required = settings_.requiresPrivacyConsent || state_.value("consentRequired", false);
    return required && !state_.value("consentGiven", false);
}

void LocalPushClient::setRequiresUserPrivacyConsent(bool required) {
    // The configuration is combined with the kept flag by "or", so storing false below cannot lift
    // its requirement; the log line explains why the call seems to have no effect.
    if (!required && settings_.requiresPrivacyConsent) {
        log(3, "consent is required by the application's configuration and stays required");
    }
    changeSubscription([&] {
        state_["consentRequired"] = required;
        keep();
        updateDeliveries();
    });
}

// Withdrawing consent while it is required stops a running stream at once; granting it starts the
// stream if the other conditions hold.
void LocalPushClient::consentGranted(bool granted) {
    changeSubscription([&] {
        state_["consentGiven"] = granted;
        keep();
        updateDeliveries();
    });
}

void LocalPushClient::addTriggers(const Json& triggers) {
    // Existing keys are overwritten and the others stay. Triggers are not part of state_, so no
    // save is queued.
    if (triggers.is_object()) triggers_.update(triggers);
}

void LocalPushClient::removeTriggersForKeys(const std::vector<std::string>& keys) {
    for (const auto& key : keys) triggers_.erase(key);
}

std::optional<Json> LocalPushClient::getTriggerValueForKey(const std::string& key) {
    const auto found = triggers_.find(key);
    // An absent key gives nullopt, which differs from a trigger whose stored value is JSON null.
    return found == triggers_.end() ? std::nullopt : std::optional(*found);
}

void LocalPushClient::sendOutcome(const PushOutcome&, PushAnswer, PushFailure failure) {
    failWithoutService(failure, "Outcomes");
}

void LocalPushClient::promptLocation() { log(3, "there is no location prompt on this device"); }

void LocalPushClient::setLocationShared(bool shared) {
    state_["locationShared"] = shared;
    keep();
}

bool LocalPushClient::isLocationShared() { return state_.value("locationShared", false); }

void LocalPushClient::enterLiveActivity(const std::string&, const std::string&, PushAnswer, PushFailure failure) {
    failWithoutService(failure, "Live activities");
}

void LocalPushClient::exitLiveActivity(const std::string&, PushAnswer, PushFailure failure) {
    failWithoutService(failure, "Live activities");
}

// Brings source_ in line with the conditions and does nothing if it already is, so it can be
// called after any change. A running source is not restarted, so a new URL takes effect only at
// the next start.
void LocalPushClient::updateDeliveries() {
    const auto current = permission();
    const bool wanted = !closed_ && started_ && settings_.deliveryURL && !requiresUserPrivacyConsent() &&
                        !state_.value("pushDisabled", false) &&
                        (current == Permission::Authorized || current == Permission::Provisional);
    if (wanted && !source_) {
        source_ = sources_ ? sources_(*settings_.deliveryURL) : nullptr;
        // Without a factory, or when it makes no source, the client stays unsubscribed and the
        // next call tries again.
        if (!source_) return;
        // Starts from the last event id kept, also one from an earlier run, or from empty text
        // when there is none.
        source_->start(stringMemberCopy(state_, "lastEventId").value_or(""),
                       [weak = weak_from_this()](PushDelivery delivery) {
                           if (auto self = weak.lock()) self->delivered(delivery);
                       });
    } else if (!wanted && source_) {
        source_->stop();
        source_.reset();
    }
}

// Members that are missing or not text become empty, and additionalData is taken only if it is an
// object. Valid JSON that is not an object, such as [1], is shown as plain body text.
PushNotification LocalPushClient::notificationFromDelivery(const PushDelivery& delivery) {
    PushNotification notification;
    const auto parsed = parseJson(delivery.data);
    if (parsed && parsed->is_object()) {
        notification.notificationId = stringMemberCopy(*parsed, "id").value_or("");
        notification.title = stringMemberCopy(*parsed, "title").value_or("");
        notification.body = stringMemberCopy(*parsed, "body").value_or("");
        notification.launchURL = stringMemberCopy(*parsed, "launchURL");
        const auto data = parsed->find("additionalData");
        if (data != parsed->end() && data->is_object()) notification.additionalData = *data;
    } else {
        notification.body = delivery.data;
    }
    // The id comes from the message, then from the stream event, then at random. A random id
    // matches no remembered one, so a message without any id is never dropped as a repeat.
    if (notification.notificationId.empty()) notification.notificationId = delivery.id;
    if (notification.notificationId.empty()) notification.notificationId = randomUuidText();
    // Invalid UTF-8 in the delivery would make a strict dump throw; the replace handler writes a
    // substitution character instead.
    notification.jsonText = Json{{"notificationId", notification.notificationId},
                                 {"title", notification.title},
                                 {"body", notification.body},
                                 {"launchURL", textOrNull(notification.launchURL)},
                                 {"additionalData", notification.additionalData},
                                 {"rawPayload", delivery.data}}
                                .dump(-1, ' ', false, Json::error_handler_t::replace);
    return notification;
}

void LocalPushClient::delivered(const PushDelivery& delivery) {
    if (!delivery.id.empty()) {
        // The resume point moves on before the check for repeats, so a repeated message is also
        // passed over at the next start.
        state_["lastEventId"] = delivery.id;
        keep();
    }
    auto notification = notificationFromDelivery(delivery);
    if (std::find(rememberedIds_.begin(), rememberedIds_.end(), notification.notificationId) != rememberedIds_.end()) {
        return;
    }
    rememberedIds_.push_back(notification.notificationId);
    // The 65th id pushes out the oldest, which bounds both the memory and the linear search above;
    // a repeat of that oldest one would be handed on again.
    if (rememberedIds_.size() > kRememberedIds) rememberedIds_.pop_front();

    if (!foreground_ || !platform::application().isActive()) {
        present(notification);
        return;
    }
    later("push: foreground notification", [notification](LocalPushClient& self) {
        // The page may have cleared its handler since the task was queued; the notification is
        // then shown on the desktop rather than lost.
        if (!self.foreground_) return self.present(notification);
        // The handler decides through the completion: a notification, possibly altered, is shown,
        // and nullopt shows nothing. It may be called when the client is gone, so it posts to the
        // main queue directly instead of through later().
        self.foreground_(notification, [weak = self.weak_from_this()](std::optional<PushNotification> shown) {
            platform::mainQueue().post("push: show the notification", [weak, shown] {
                auto client = weak.lock();
                if (client && shown) client->present(*shown);
            });
        });
    });
}

void LocalPushClient::present(const PushNotification& notification) {
    // Checked again here because the page's completion can come after the user has changed the
    // permission.
    const auto current = permission();
    if (current != Permission::Authorized && current != Permission::Provisional) {
        log(4, "a notification was not shown: the user has not allowed notifications");
        return;
    }
    auto* presenter = platform::notificationsIfInstalled();
    if (!presenter) {
        log(3, "a notification was not shown: this device cannot show notifications");
        return;
    }
    presenter->show(notification.notificationId, {settings_.appName, notification.title, notification.body},
                    [weak = weak_from_this(), notification] {
                        if (auto self = weak.lock()) self->opened(notification);
                    });
}

// Wraps the notification's own JSON text in an "Opened" action, with an empty object if that text
// does not parse.
void LocalPushClient::opened(const PushNotification& notification) {
    PushOpenedResult result{notification, std::nullopt, {}};
    result.jsonText = Json{{"notification", parseJson(notification.jsonText).value_or(Json::object())},
                           {"action", {{"type", "Opened"}}}}
                          .dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!opened_) {
        // At the limit the oldest open gives way, so the newest clicks are the ones kept for
        // setNotificationOpenedHandler().
        if (heldOpens_.size() >= kHeldOpenedNotifications) heldOpens_.pop_front();
        heldOpens_.push_back(std::move(result));
        return;
    }
    later("push: notification opened", [result](LocalPushClient& self) {
        if (self.opened_) self.opened_(result);
    });
}

}  // namespace pallad::platform::push

/*
 * Carries page commands to the installed push client and brings the client's answers and events
 * back to the page. Client callbacks are posted to the main queue before they touch the process
 * state or a plugin instance, and answers leave through the delegate stored by the last init, so
 * none reach the page before it. Actions that hand over user data, such as tags or an email
 * address, first pass the consent check in clientForData. Foreground notifications wait in the
 * instance's cache for a decision, while opened ones wait in a process-wide queue for a delegate.
 */
#include "OneSignalPush.h"

#include <algorithm>
#include <deque>

#include "PushRecords.h"
#include "base/Log.h"
#include "base/URL.h"
#include "core/MainBundleText.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDCommandDelegate.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "core/Preferences.h"
#include "platform/Platform.h"
#include "web/PLDIntentAndNavigationFilter.h"

namespace pallad {

namespace {

using platform::PushClient;
using platform::PushNotification;
using platform::PushOpenedResult;

// Sent as the "error" member when missing consent holds back a command that expects an answer.
constexpr const char* kConsentMissing = "The user has not provided privacy consent.";

// What the whole process shares, whichever plugin instance set it: the page's
// callbacks for events, the delegate every answer goes through, and the
// opened notifications waiting for `init`. Main thread only.
struct ProcessState {
    // The command delegate of the instance that last ran `init`.
    std::weak_ptr<PLDCommandDelegate> pluginCommandDelegate;
    // The opened notifications not yet handed to the page, oldest first.
    std::deque<PushOpenedResult> actionNotification;
    // The instance whose allow lists judge the launch URLs of opened notifications.
    std::weak_ptr<OneSignalPush> openedHandlerOwner;

    // An empty id means that no callback is known for the event. The observer slots also use it to
    // decide whether the client still needs an observer, and in-app message events are skipped
    // while theirs is empty.
    std::string notificationWillShowInForegoundCallbackId;
    std::string notificationOpenedCallbackId;
    std::string permissionObserverCallbackId;
    std::string subscriptionObserverCallbackId;
    std::string emailSubscriptionCallbackId;
    std::string smsSubscriptionCallbackId;
    std::string inAppMessageWillDisplayCallbackId;
    std::string inAppMessageDidDisplayCallbackId;
    std::string inAppMessageWillDismissCallbackId;
    std::string inAppMessageDidDismissCallbackId;
};

// The object is allocated once and not deleted, so no destructor runs at process exit while a late
// callback might still use it.
ProcessState& processState() {
    static auto* state = new ProcessState();
    return *state;
}

// The client callbacks in this code pass through here, which keeps the process state and the
// plugin instances on the main thread whichever thread the client calls from.
void onMain(std::string_view label, platform::Task task) { platform::mainQueue().post(label, std::move(task)); }

void send(PLDPluginResult result, const std::optional<std::string>& callbackId) {
    // This is the delegate of the last init, not that of the instance that got the command. Before
    // the first init, or once that delegate is destroyed, the answer is dropped without a log
    // line.
    auto delegate = processState().pluginCommandDelegate.lock();
    if (!delegate) return;
    result.setKeepCallback(true);
    delegate->sendPluginResult(result, callbackId);
}

// The three ways the plugin answers; every answer keeps its callback.
void successCallback(const std::optional<std::string>& callbackId, const std::optional<Json>& dictionary) {
    // An absent dictionary gives a bare OK without a message, while an empty JSON object is still
    // sent as one.
    send(dictionary ? PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, *dictionary)
                    : PLDPluginResult::resultWithStatus(PLDCommandStatus_OK),
         callbackId);
}

void successCallbackBoolean(const std::optional<std::string>& callbackId, bool value) {
    send(PLDPluginResult::resultWithStatusMessageAsBool(PLDCommandStatus_OK, value), callbackId);
}

void failureCallback(const std::optional<std::string>& callbackId, const Json& dictionary) {
    send(PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_ERROR, dictionary), callbackId);
}

// The client's answers, posted to the main thread and sent to `callbackId`.
platform::PushDone doneTo(std::optional<std::string> callbackId) {
    // The client's call only queues the inner task. The delegate is looked up when that task runs,
    // so an init that happens in between decides where the answer goes.
    return [callbackId] { onMain("push: answer", [callbackId] { successCallback(callbackId, std::nullopt); }); };
}

platform::PushAnswer answerTo(std::optional<std::string> callbackId) {
    return [callbackId](Json answer) {
        onMain("push: answer", [callbackId, answer = std::move(answer)] { successCallback(callbackId, answer); });
    };
}

// `logLine`, when given, is written through the client's logger first.
platform::PushFailure failureTo(std::optional<std::string> callbackId, std::string logLine = {}) {
    return [callbackId, logLine](platform::PushError error) {
        onMain("push: failure", [callbackId, logLine, error = std::move(error)] {
            // The description goes to the client's log alone; the page receives error.userInfo.
            // The client is fetched again at this point, so the callback does not have to keep it
            // alive.
            if (!logLine.empty()) {
                if (auto client = platform::pushIfInstalled()) client->log(6, logLine + error.description);
            }
            failureCallback(callbackId, error.userInfo);
        });
    };
}

// Arguments of the kind an action needs; anything else is logged and the
// action goes no further.
std::optional<std::string> stringArgument(const PLDInvokedUrlCommand& command, std::size_t index) {
    const auto value = command.argumentAtIndex(index);
    // Nothing is converted: the number 5 is refused just like a missing argument.
    if (value && value->is_string()) return value->get<std::string>();
    log("OneSignalPush {}: argument {} must be a string", command.methodName(), index);
    return std::nullopt;
}

std::optional<bool> boolArgument(const PLDInvokedUrlCommand& command, std::size_t index) {
    const auto value = command.argumentAtIndex(index);
    if (value && value->is_boolean()) return value->get<bool>();
    // Numbers are accepted as well: 0 is false, while 1 and 0.5 are true. A string such as "true"
    // is refused.
    if (value && value->is_number()) return value->get<double>() != 0;
    log("OneSignalPush {}: argument {} must be a boolean", command.methodName(), index);
    return std::nullopt;
}

std::optional<Json> objectArgument(const PLDInvokedUrlCommand& command, std::size_t index) {
    auto value = command.argumentAtIndex(index);
    if (value && value->is_object()) return value;
    log("OneSignalPush {}: argument {} must be a dictionary", command.methodName(), index);
    return std::nullopt;
}

// The strings of `values`; others are logged and left out.
std::vector<std::string> stringsOf(const PLDInvokedUrlCommand& command, const Json& values) {
    std::vector<std::string> strings;
    // One bad entry does not spoil the others: ["a", 3, "b"] gives "a" and "b" in that order, and
    // the result is empty when no entry is a string.
    for (const auto& value : values) {
        if (value.is_string()) {
            strings.push_back(value.get<std::string>());
        } else {
            log("OneSignalPush {}: {} is not a key", command.methodName(), value.dump());
        }
    }
    return strings;
}

std::shared_ptr<PushClient> pushClient(const PLDInvokedUrlCommand& command) {
    // With a null result the command ends in this log line, and its own callback gets no answer.
    auto client = platform::pushIfInstalled();
    if (!client) log("OneSignalPush {} ignored: this device has no push client", command.methodName());
    return client;
}

// While consent is missing nothing of the user's leaves the client: an
// action that answers is answered with an error, data is dropped. True when
// the command was held back.
bool heldForConsent(PushClient& client, const PLDInvokedUrlCommand& command, bool answers) {
    // The client's flag is read as consent still being missing: true holds the command back, and
    // userProvidedPrivacyConsent reports the opposite of the same flag.
    if (!client.requiresUserPrivacyConsent()) return false;
    log("OneSignalPush {} ignored until the user provides privacy consent", command.methodName());
    if (answers) failureCallback(command.callbackId(), {{"error", kConsentMissing}});
    return true;
}

// The client, when the command may reach it now.
std::shared_ptr<PushClient> clientForData(const PLDInvokedUrlCommand& command, bool answers) {
    // Null stands for no client or for missing consent. In the second case the error has already
    // been sent when `answers` is set, so callers must return without answering again.
    auto client = pushClient(command);
    return client && !heldForConsent(*client, command, answers) ? client : nullptr;
}

void initOneSignalObject(PushClient& client, const std::optional<Json>& launchOptions,
                         const std::optional<std::string>& appId) {
    // Wrapper type and app id go in before initWithLaunchOptions, so the client has them when it
    // starts. launch gives options without an app id, and init gives an app id without options.
    client.setWrapperType("pallad");
    client.setAppId(appId);
    client.initWithLaunchOptions(launchOptions);
}

// Hands the page the opened notifications in order, once `init` has given
// the delegate.
void processNotificationOpened() {
    auto& state = processState();
    // The delegate is tested on every round. If it goes away midway, the remaining notifications
    // stay queued for the next init.
    while (!state.actionNotification.empty() && !state.pluginCommandDelegate.expired()) {
        const auto opened = std::move(state.actionNotification.front());
        // Removed before the answer is sent, so a send that leads back here cannot deliver the
        // same notification twice. An unreadable one is gone as well and does not block those
        // behind it.
        state.actionNotification.pop_front();
        if (auto record = push::recordFromJsonText(opened.jsonText)) {
            successCallback(state.notificationOpenedCallbackId, *record);
        } else {
            log("OneSignalPush: an opened notification could not be read and was dropped");
        }
    }
}

void notificationOpened(PushOpenedResult opened) {
    auto& state = processState();
    // The launch URL is dealt with on arrival and does not wait for init as the record may.
    // Without a living owner the URL is not opened, but the record is still queued for the page.
    if (opened.notification.launchURL) {
        if (auto owner = state.openedHandlerOwner.lock()) owner->openLaunchURL(*opened.notification.launchURL);
    }
    // Tested before the new one is added: a queue at the limit loses its oldest entry and gains
    // the newest, so its size stays at the limit.
    if (state.actionNotification.size() >= platform::kHeldOpenedNotifications) {
        log("OneSignalPush: too many opened notifications before init; the oldest was dropped");
        state.actionNotification.pop_front();
    }
    state.actionNotification.push_back(std::move(opened));
    // Once a delegate exists this empties the queue at once, so later notifications pass straight
    // through and the order is kept.
    processNotificationOpened();
}

}  // namespace

OneSignalPush::OneSignalPush() : PLDPlugin(kClassName) {
    // The page reaches a method through the name registered for it here, so a new action needs its
    // own entry as well as its method.
    addAction("init", &OneSignalPush::init);
    addAction("setNotificationWillShowInForegroundHandler", &OneSignalPush::setNotificationWillShowInForegroundHandler);
    addAction("completeNotification", &OneSignalPush::completeNotification);
    addAction("setNotificationOpenedHandler", &OneSignalPush::setNotificationOpenedHandler);
    addAction("addPermissionObserver", &OneSignalPush::addPermissionObserver);
    addAction("addSubscriptionObserver", &OneSignalPush::addSubscriptionObserver);
    addAction("addEmailSubscriptionObserver", &OneSignalPush::addEmailSubscriptionObserver);
    addAction("addSMSSubscriptionObserver", &OneSignalPush::addSMSSubscriptionObserver);
    addAction("promptForPushNotificationsWithUserResponse", &OneSignalPush::promptForPushNotificationsWithUserResponse);
    addAction("registerForProvisionalAuthorization", &OneSignalPush::registerForProvisionalAuthorization);
    addAction("disablePush", &OneSignalPush::disablePush);
    addAction("getDeviceState", &OneSignalPush::getDeviceState);
    addAction("setLogLevel", &OneSignalPush::setLogLevel);
    addAction("setProvidesNotificationSettingsView", &OneSignalPush::setProvidesNotificationSettingsView);
    addAction("setLanguage", &OneSignalPush::setLanguage);
    addAction("getTags", &OneSignalPush::getTags);
    addAction("sendTags", &OneSignalPush::sendTags);
    addAction("deleteTags", &OneSignalPush::deleteTags);
    addAction("setEmail", &OneSignalPush::setEmail);
    addAction("setUnauthenticatedEmail", &OneSignalPush::setUnauthenticatedEmail);
    addAction("logoutEmail", &OneSignalPush::logoutEmail);
    addAction("setSMSNumber", &OneSignalPush::setSMSNumber);
    addAction("setUnauthenticatedSMSNumber", &OneSignalPush::setUnauthenticatedSMSNumber);
    addAction("logoutSMSNumber", &OneSignalPush::logoutSMSNumber);
    addAction("setExternalUserId", &OneSignalPush::setExternalUserId);
    addAction("removeExternalUserId", &OneSignalPush::removeExternalUserId);
    addAction("postNotification", &OneSignalPush::postNotification);
    addAction("userProvidedPrivacyConsent", &OneSignalPush::userProvidedPrivacyConsent);
    addAction("requiresUserPrivacyConsent", &OneSignalPush::requiresUserPrivacyConsent);
    addAction("setRequiresUserPrivacyConsent", &OneSignalPush::setRequiresUserPrivacyConsent);
    addAction("provideUserConsent", &OneSignalPush::provideUserConsent);
    addAction("setInAppMessageClickHandler", &OneSignalPush::setInAppMessageClickHandler);
    addAction("setInAppMessageLifecycleHandler", &OneSignalPush::setInAppMessageLifecycleHandler);
    addAction("setOnWillDisplayInAppMessageHandler", &OneSignalPush::setOnWillDisplayInAppMessageHandler);
    addAction("setOnDidDisplayInAppMessageHandler", &OneSignalPush::setOnDidDisplayInAppMessageHandler);
    addAction("setOnWillDismissInAppMessageHandler", &OneSignalPush::setOnWillDismissInAppMessageHandler);
    addAction("setOnDidDismissInAppMessageHandler", &OneSignalPush::setOnDidDismissInAppMessageHandler);
    addAction("addTriggers", &OneSignalPush::addTriggers);
    addAction("removeTriggersForKeys", &OneSignalPush::removeTriggersForKeys);
    addAction("getTriggerValueForKey", &OneSignalPush::getTriggerValueForKey);
    addAction("pauseInAppMessages", &OneSignalPush::pauseInAppMessages);
    addAction("setLaunchURLsInApp", &OneSignalPush::setLaunchURLsInApp);
    addAction("sendOutcome", &OneSignalPush::sendOutcome);
    addAction("sendUniqueOutcome", &OneSignalPush::sendUniqueOutcome);
    addAction("sendOutcomeWithValue", &OneSignalPush::sendOutcomeWithValue);
    addAction("promptLocation", &OneSignalPush::promptLocation);
    addAction("setLocationShared", &OneSignalPush::setLocationShared);
    addAction("isLocationShared", &OneSignalPush::isLocationShared);
    addAction("enterLiveActivity", &OneSignalPush::enterLiveActivity);
    addAction("exitLiveActivity", &OneSignalPush::exitLiveActivity);
    // Nothing to do on this platform, and nothing is answered.
    for (const char* action : {"clearOneSignalNotifications", "unsubscribeWhenNotificationsAreDisabled",
                               "removeNotification", "removeGroupedNotifications"}) {
        addAction(action, [](const PLDInvokedUrlCommand&) {});
    }
}

// Nobody is left to decide about the notifications still waiting: they are shown.
OneSignalPush::~OneSignalPush() { showAllPending(); }

void OneSignalPush::launch(const Json& launchOptions, const Json& settings) {
    auto client = platform::pushIfInstalled();
    // Without a push client there is nothing to configure, and the settings are not read.
    if (!client) return;
    platform::PushClientSettings clientSettings;
    clientSettings.appName = mainBundleDisplayName();
    // Without an app data home the state file keeps the default value of the settings structure.
    if (const auto* home = PLDAppDataHome::current()) clientSettings.stateFile = home->library() / "Push" / "state.json";
    clientSettings.deliveryURL = palladTextSettingForKey(settings, "PushDeliveryURL");
    // Passed on only when the setting is present, so the client can tell an absent setting from an
    // explicit false.
    if (palladSettingForKey(settings, "PushRequiresPrivacyConsent")) {
        clientSettings.requiresPrivacyConsent = palladBoolSettingForKey(settings, "PushRequiresPrivacyConsent", false);
    }
    client->configure(clientSettings);
    // Follows configure, so the client starts with its settings in place. The app id is left
    // absent here and comes from the page's init.
    initOneSignalObject(*client, launchOptions, std::nullopt);
}

// Assigns a fresh value to the same object, so references to it stay valid while callback ids,
// delegate, owner and waiting notifications are cleared together. With the slots empty, the next
// observer command registers with the client again.
void OneSignalPush::resetProcessState() { processState() = ProcessState(); }

void OneSignalPush::init(const PLDInvokedUrlCommand& command) {
    // Must come before the emplace below, which replaces the cache and would otherwise discard
    // completions from an earlier init without calling them.
    showAllPending();
    // A cache that exists marks that init has run. Until then, notificationWillShowInForeground
    // shows notifications without asking the page.
    notificationCompletionCache_.emplace();
    // Set before the queue is processed at the end, since processNotificationOpened hands out
    // nothing while there is no living delegate.
    processState().pluginCommandDelegate = commandDelegate();
    const auto appId = command.argumentAtIndex(0);
    if (auto client = pushClient(command)) {
        // A missing app id, or one that is not a string, is passed on as absent and does not stop
        // init.
        initOneSignalObject(*client, std::nullopt,
                            appId && appId->is_string() ? std::optional(appId->get<std::string>()) : std::nullopt);
    }
    // Runs whether or not a client was found, because the queue depends only on the delegate.
    processNotificationOpened();
}

void OneSignalPush::setNotificationWillShowInForegroundHandler(const PLDInvokedUrlCommand& command) {
    // The id is shared by the process, so the latest call receives the event whichever instance
    // made it. A command without a callback stores an empty id.
    processState().notificationWillShowInForegoundCallbackId = command.callbackId().value_or("");
    auto client = pushClient(command);
    if (!client) return;
    // The handler stays with the client and must not keep this instance alive, so it holds a weak
    // reference that is resolved on the main thread.
    std::weak_ptr weak = std::static_pointer_cast<OneSignalPush>(shared_from_this());
    client->setNotificationWillShowInForegroundHandler(
        [weak](PushNotification notification, platform::PushDisplayCompletion completion) {
            onMain("push: foreground notification", [weak, notification, completion] {
                if (auto self = weak.lock()) {
                    self->notificationWillShowInForeground(notification, completion);
                } else {
                    // The instance is gone, so nobody can decide. The notification is given back
                    // unchanged and the client is not left waiting.
                    completion(notification);
                }
            });
        });
}

// Holds a notification until the page decides through completeNotification, the deadline passes,
// the limit pushes it out, or showAllPending runs. All of these end in complete, which takes the
// entry out and calls its completion once.
void OneSignalPush::notificationWillShowInForeground(PushNotification notification,
                                                     platform::PushDisplayCompletion completion) {
    if (!notificationCompletionCache_) {
        log("OneSignalPush: a notification arrived before init and is shown");
        completion(std::move(notification));
        return;
    }
    // Tested before anything is cached: without a record the page would have nothing to decide on,
    // and the notification would only wait for its deadline.
    auto record = push::recordFromJsonText(notification.jsonText);
    if (!record) {
        log("OneSignalPush: a notification could not be read and is shown without asking the page");
        completion(std::move(notification));
        return;
    }
    // A copy, because the notification is moved into the cache below while the id is still needed
    // as the key and in the timer's task.
    const std::string id = notification.notificationId;
    // One that arrived before under the same id is not forgotten.
    complete(id, true);
    // A page that does not decide holds no more than the limit: the oldest
    // is shown, as its deadline would.
    if (notificationCompletionCache_->size() >= kPendingCompletionLimit) {
        // Entries are keyed by id, which says nothing about age. The arrival number grows with
        // each cached notification, so the smallest one marks the oldest.
        const auto oldest = std::min_element(
            notificationCompletionCache_->begin(), notificationCompletionCache_->end(),
            [](const auto& a, const auto& b) { return a.second.arrival < b.second.arrival; });
        // The id is copied because complete erases the entry that holds it.
        complete(std::string(oldest->first), true);
    }
    std::weak_ptr weak = std::static_pointer_cast<OneSignalPush>(shared_from_this());
    // The timer's task refers to the notification by id and to the plugin weakly. If the plugin is
    // destroyed before the deadline, the task does nothing, as the destructor has already shown
    // what was waiting.
    const auto deadline = platform::timers().schedule("push: show an undecided notification",
                                                      kCompletionDeadlineSeconds, [weak, id] {
                                                          if (auto self = weak.lock()) self->complete(id, true);
                                                      });
    (*notificationCompletionCache_)[id] = {std::move(notification), std::move(completion), deadline, ++arrivals_};
    // Sent after the entry is stored, so a completeNotification that follows at once finds it.
    successCallback(processState().notificationWillShowInForegoundCallbackId, *record);
}

// Takes one waiting notification out and reports whether there was one. False means that the id is
// unknown, was already completed, or that init has not run yet.
bool OneSignalPush::complete(const std::string& notificationId, bool display) {
    if (!notificationCompletionCache_) return false;
    auto found = notificationCompletionCache_->find(notificationId);
    if (found == notificationCompletionCache_->end()) return false;
    // The entry is moved out and erased before its completion is called, so a completion that
    // leads back into this plugin cannot find it and finish it a second time.
    auto pending = std::move(found->second);
    notificationCompletionCache_->erase(found);
    // A timer left running could later complete a new notification that arrived under the same id.
    platform::timers().cancel(pending.deadline);
    // With display true the notification goes back to the client; otherwise the completion
    // receives an absent value.
    pending.completion(display ? std::optional(std::move(pending.notification)) : std::nullopt);
    return true;
}

void OneSignalPush::showAllPending() {
    // Starts from the first entry on each round, because complete erases from the cache and a
    // completion may change it further, which would break an ordinary loop over iterators. The id
    // is copied for the same reason.
    while (notificationCompletionCache_ && !notificationCompletionCache_->empty()) {
        const std::string id = notificationCompletionCache_->begin()->first;
        complete(id, true);
    }
}

void OneSignalPush::completeNotification(const PLDInvokedUrlCommand& command) {
    const auto id = stringArgument(command, 0);
    // Read only when the id is usable, so a bad id is logged once and not followed by a second
    // message about the other argument.
    const auto display = id ? boolArgument(command, 1) : std::nullopt;
    // Returns for an unusable argument, which is already logged, and for a notification that was
    // completed. Only an unknown id goes on to the client's log, for example one whose deadline
    // has already passed.
    if (!display || complete(*id, *display)) return;
    if (auto client = pushClient(command)) client->log(2, "No notification completion was found for id " + *id);
}

void OneSignalPush::setNotificationOpenedHandler(const PLDInvokedUrlCommand& command) {
    auto& state = processState();
    state.notificationOpenedCallbackId = command.callbackId().value_or("");
    state.openedHandlerOwner = std::static_pointer_cast<OneSignalPush>(shared_from_this());
    if (auto client = pushClient(command)) {
        // The handler captures no instance: notificationOpened works on the process state, so
        // opened notifications still reach the page after this plugin has been replaced by
        // another.
        client->setNotificationOpenedHandler([](PushOpenedResult opened) {
            onMain("push: notification opened", [opened] { notificationOpened(opened); });
        });
    }
}

// Lets the navigation filter decide where a launch URL goes: an intent verdict hands it to the
// platform, a navigation verdict loads it in the web view, and any other verdict leaves it
// unopened.
void OneSignalPush::openLaunchURL(const std::string& text) {
    const auto url = URL::parse(text);
    auto delegate = commandDelegate();
    auto filter = delegate ? commandInstanceOfClass<PLDIntentAndNavigationFilter>(*delegate) : nullptr;
    // Text that does not parse, a missing delegate or a missing filter all count as no verdict, so
    // the URL is refused unless the filter allows it.
    const auto verdict = url && filter ? filter->filterUrl(*url) : PLDVerdictNone;
    if (verdict == PLDVerdictIntent) {
        platform::application().openExternalURL(url->absoluteString(), nullptr);
    } else if (auto engine = webViewEngine(); verdict == PLDVerdictNavigation && engine) {
        engine->loadRequest({*url, 60, *url});
    } else {
        // Also reached with a navigation verdict when there is no web view engine to load the URL.
        log("OneSignalPush: the launch URL {} is not allowed and was not opened", urlForLog(text));
    }
}

namespace {

// Registers the observer of `kind` with the client on the first call; every
// call points the events at its own callback.
void observe(const PLDInvokedUrlCommand& command, std::string ProcessState::*slot, platform::PushObserverKind kind,
             std::optional<std::string> subscribedKey) {
    auto& state = processState();
    // Must be read before the slot is overwritten. A filled slot is taken to mean that the client
    // already has this observer, and adding another would report each change twice.
    const bool wasEmpty = (state.*slot).empty();
    state.*slot = command.callbackId().value_or("");
    auto client = wasEmpty ? pushClient(command) : nullptr;
    if (!client) return;
    // The slot is captured as a pointer to a member and not as the id in it, so each event goes to
    // the callback that is current when it is sent, even if the page has registered a newer one
    // since.
    client->addObserver(kind, [slot, subscribedKey](Json change) {
        onMain("push: state changed", [slot, subscribedKey, change] {
            Json record = change;
            // Without a key the change is passed on as it came. With one, the record is built anew
            // from the "from" and "to" parts.
            if (subscribedKey) {
                // A part that is absent, or a change that is not an object, gives a null value
                // here and not an exception.
                const auto member = [&](const char* key) { return change.is_object() ? change.value(key, Json()) : Json(); };
                record = push::renameStateChangesKey(member("from"), member("to"), "isSubscribed", *subscribedKey);
            }
            successCallback(processState().*slot, record);
        });
    });
}

}  // namespace

void OneSignalPush::addPermissionObserver(const PLDInvokedUrlCommand& command) {
    observe(command, &ProcessState::permissionObserverCallbackId, platform::PushObserverKind::Permission, std::nullopt);
}

void OneSignalPush::addSubscriptionObserver(const PLDInvokedUrlCommand& command) {
    observe(command, &ProcessState::subscriptionObserverCallbackId, platform::PushObserverKind::Subscription,
            std::nullopt);
}

void OneSignalPush::addEmailSubscriptionObserver(const PLDInvokedUrlCommand& command) {
    // The email and SMS observers each give "isSubscribed" a name of their own, so the page can
    // tell their records from those of the push subscription.
    observe(command, &ProcessState::emailSubscriptionCallbackId, platform::PushObserverKind::Email,
            "isEmailSubscribed");
}

void OneSignalPush::addSMSSubscriptionObserver(const PLDInvokedUrlCommand& command) {
    observe(command, &ProcessState::smsSubscriptionCallbackId, platform::PushObserverKind::Sms, "isSMSSubscribed");
}

void OneSignalPush::promptForPushNotificationsWithUserResponse(const PLDInvokedUrlCommand& command) {
    auto client = pushClient(command);
    if (!client) return;
    const auto fallback = command.argumentAtIndex(0);
    // Only a JSON true turns the fallback on. A missing argument counts as false, and so does the
    // number 1, unlike in boolArgument.
    client->promptForPushNotifications(fallback && fallback->is_boolean() && fallback->get<bool>(),
                                       [id = command.callbackId()](bool accepted) {
                                           onMain("push: permission answer",
                                                  [id, accepted] { successCallbackBoolean(id, accepted); });
                                       });
}

void OneSignalPush::registerForProvisionalAuthorization(const PLDInvokedUrlCommand& command) {
    auto client = pushClient(command);
    if (!client) return;
    client->registerForProvisionalAuthorization([id = command.callbackId()](bool accepted) {
        onMain("push: permission answer",
               [id, accepted] { successCallback(id, Json{{"accepted", accepted ? "true" : "false"}}); });
    });
}

void OneSignalPush::disablePush(const PLDInvokedUrlCommand& command) {
    const auto disabled = boolArgument(command, 0);
    // The argument is judged first, so an unusable one is logged and the consent check does not
    // run. This action sends no answer in any case.
    auto client = disabled ? clientForData(command, false) : nullptr;
    if (client) client->disablePush(*disabled);
}

void OneSignalPush::getDeviceState(const PLDInvokedUrlCommand& command) {
    // Answered at once from what the client holds, also while consent is missing, because this
    // goes through pushClient.
    if (auto client = pushClient(command)) successCallback(command.callbackId(), client->deviceState());
}

void OneSignalPush::setLogLevel(const PLDInvokedUrlCommand& command) {
    const auto level = command.argumentAtIndex(0);
    const auto visual = command.argumentAtIndex(1);
    // The two levels are set together or not at all: a missing one, or a fractional one such as
    // 2.5, leaves both unchanged.
    if (!level || !visual || !level->is_number_integer() || !visual->is_number_integer()) {
        log("OneSignalPush setLogLevel: both levels must be integers");
        return;
    }
    if (auto client = pushClient(command)) client->setLogLevel(level->get<int>(), visual->get<int>());
}

void OneSignalPush::setProvidesNotificationSettingsView(const PLDInvokedUrlCommand& command) {
    const auto provides = boolArgument(command, 0);
    // This is a setting and not user data, so it reaches the client without the consent check.
    auto client = provides ? pushClient(command) : nullptr;
    if (client) client->setProvidesNotificationSettingsView(*provides);
}

namespace {

// A failure for an argument the action cannot use.
void answerBadArgument(const PLDInvokedUrlCommand& command) {
    // Callers get here only after clientForData has let the command through, so the page receives
    // either the consent error or this one, not both.
    failureCallback(command.callbackId(), {{"error", "Invalid arguments for " + command.methodName()}});
}

}  // namespace

void OneSignalPush::setLanguage(const PLDInvokedUrlCommand& command) {
    const auto language = stringArgument(command, 0);
    // Consent is settled before the argument is judged, so while it is missing the page hears
    // about consent even if the language is unusable too.
    auto client = clientForData(command, true);
    if (!client) return;
    if (!language) return answerBadArgument(command);
    // The result arrives later through one of the two callbacks: a bare OK on success, or the
    // error's userInfo on failure.
    client->setLanguage(*language, doneTo(command.callbackId()), failureTo(command.callbackId()));
}

void OneSignalPush::getTags(const PLDInvokedUrlCommand& command) {
    // The client's JSON is passed to the page as it is.
    if (auto client = clientForData(command, true)) client->getTags(answerTo(command.callbackId()));
}

void OneSignalPush::sendTags(const PLDInvokedUrlCommand& command) {
    const auto tags = objectArgument(command, 0);
    // Nothing is answered here: tags that are not an object, a missing client and missing consent
    // each end in a log line.
    auto client = tags ? clientForData(command, false) : nullptr;
    if (client) client->sendTags(*tags);
}

void OneSignalPush::deleteTags(const PLDInvokedUrlCommand& command) {
    // The whole argument list is taken as the keys, unlike removeTriggersForKeys, which expects a
    // single array in argument 0.
    if (auto client = clientForData(command, false)) client->deleteTags(stringsOf(command, command.arguments()));
}

namespace {

// setEmail and setSMSNumber: the address, and its hash when `withHash`.
struct AddressArguments {
    std::string address;
    std::optional<std::string> hash;
};

// Succeeds only when every required part is a string, so a required hash is not quietly left out:
// a lone address passes without `withHash` and fails with it.
std::optional<AddressArguments> addressArguments(const PLDInvokedUrlCommand& command, bool withHash) {
    auto address = stringArgument(command, 0);
    if (!address) return std::nullopt;
    // Argument 1 is not looked at here, so a hash given to an unauthenticated action is ignored
    // without a log line.
    if (!withHash) return AddressArguments{std::move(*address), std::nullopt};
    auto hash = stringArgument(command, 1);
    if (!hash) return std::nullopt;
    return AddressArguments{std::move(*address), std::move(hash)};
}

// Both email actions end here and differ only in whether a hash is required. The client reports
// success without data, so the page gets a bare OK.
void setEmailAddress(const PLDInvokedUrlCommand& command, bool withHash) {
    auto client = clientForData(command, true);
    if (!client) return;
    const auto arguments = addressArguments(command, withHash);
    if (!arguments) return answerBadArgument(command);
    client->setEmail(arguments->address, arguments->hash, doneTo(command.callbackId()), failureTo(command.callbackId()));
}

// Checks in the same order as setEmailAddress: client and consent first, then the arguments. The
// client's success does carry JSON here, and it is passed on to the page.
void setSMSAddress(const PLDInvokedUrlCommand& command, bool withHash) {
    auto client = clientForData(command, true);
    if (!client) return;
    const auto arguments = addressArguments(command, withHash);
    if (!arguments) return answerBadArgument(command);
    client->setSMSNumber(arguments->address, arguments->hash, answerTo(command.callbackId()),
                         failureTo(command.callbackId()));
}

}  // namespace

// The hash in argument 1 is required; without it the command is answered as invalid and does not
// fall back to the unauthenticated form.
void OneSignalPush::setEmail(const PLDInvokedUrlCommand& command) { setEmailAddress(command, true); }

void OneSignalPush::setUnauthenticatedEmail(const PLDInvokedUrlCommand& command) { setEmailAddress(command, false); }

void OneSignalPush::logoutEmail(const PLDInvokedUrlCommand& command) {
    // There are no arguments to judge, so only a missing client or missing consent keeps the call
    // from the client.
    if (auto client = clientForData(command, true)) {
        client->logoutEmail(doneTo(command.callbackId()), failureTo(command.callbackId()));
    }
}

void OneSignalPush::setSMSNumber(const PLDInvokedUrlCommand& command) { setSMSAddress(command, true); }

void OneSignalPush::setUnauthenticatedSMSNumber(const PLDInvokedUrlCommand& command) { setSMSAddress(command, false); }

void OneSignalPush::logoutSMSNumber(const PLDInvokedUrlCommand& command) {
    if (auto client = clientForData(command, true)) {
        // Success carries the client's JSON, unlike logoutEmail, which ends in a bare OK.
        client->logoutSMSNumber(answerTo(command.callbackId()), failureTo(command.callbackId()));
    }
}

void OneSignalPush::setExternalUserId(const PLDInvokedUrlCommand& command) {
    auto client = clientForData(command, true);
    if (!client) return;
    const auto id = stringArgument(command, 0);
    std::optional<std::string> hash;
    // The hash is optional here: an id alone is enough, and a second argument that is not a string
    // is treated as absent and not as an error, unlike in setEmail.
    if (command.arguments().size() > 1) {
        const auto given = command.argumentAtIndex(1);
        if (given && given->is_string()) hash = given->get<std::string>();
    }
    // stringArgument has already logged the problem; this is what tells the page.
    if (!id) return answerBadArgument(command);
    // On failure the prefix and the error's description are written to the client's log before the
    // page gets its answer.
    client->setExternalUserId(*id, hash, answerTo(command.callbackId()),
                              failureTo(command.callbackId(), "Set external user id Failure with error: "));
}

void OneSignalPush::removeExternalUserId(const PLDInvokedUrlCommand& command) {
    if (auto client = clientForData(command, true)) {
        // Takes no arguments, and like setExternalUserId it leaves a line in the client's log when
        // it fails.
        client->removeExternalUserId(answerTo(command.callbackId()),
                                     failureTo(command.callbackId(), "Remove external user id Failure with error: "));
    }
}

void OneSignalPush::postNotification(const PLDInvokedUrlCommand& command) {
    auto client = clientForData(command, true);
    if (!client) return;
    const auto notification = objectArgument(command, 0);
    if (!notification) return answerBadArgument(command);
    // Uses its own failure callback and not failureTo, because the useful part of the error may
    // lie one level deeper.
    client->postNotification(*notification, answerTo(command.callbackId()),
                             [id = command.callbackId()](platform::PushError error) {
                                 onMain("push: failure", [id, error] {
                                     // If userInfo has a "returned" member, the page gets just
                                     // that member: {"returned": {"a": 1}} becomes {"a": 1}.
                                     // Anything else is replaced by the fixed error text, and the
                                     // lookup is made only when the key exists.
                                     const bool returned = error.userInfo.is_object() && error.userInfo.contains("returned");
                                     failureCallback(id, returned ? error.userInfo["returned"]
                                                                  : Json{{"error", "HTTP no response error"}});
                                 });
                             });
}

void OneSignalPush::userProvidedPrivacyConsent(const PLDInvokedUrlCommand& command) {
    if (auto client = pushClient(command)) {
        // The opposite of the client's flag, so it is true whenever no consent is being waited
        // for.
        successCallbackBoolean(command.callbackId(), !client->requiresUserPrivacyConsent());
    }
}

void OneSignalPush::requiresUserPrivacyConsent(const PLDInvokedUrlCommand& command) {
    if (auto client = pushClient(command)) {
        // The same flag unchanged, and wrapped in a dictionary under "value", while
        // userProvidedPrivacyConsent sends a bare boolean.
        successCallback(command.callbackId(), Json{{"value", client->requiresUserPrivacyConsent()}});
    }
}

void OneSignalPush::setRequiresUserPrivacyConsent(const PLDInvokedUrlCommand& command) {
    // A call without arguments is ignored quietly; without this test boolArgument would log it as
    // an error.
    if (command.arguments().empty()) return;
    const auto required = boolArgument(command, 0);
    auto client = required ? pushClient(command) : nullptr;
    if (client) client->setRequiresUserPrivacyConsent(*required);
}

void OneSignalPush::provideUserConsent(const PLDInvokedUrlCommand& command) {
    if (command.arguments().empty()) return;
    const auto granted = boolArgument(command, 0);
    // Goes through pushClient on purpose: the consent check in clientForData would hold back the
    // very call that gives the consent.
    auto client = granted ? pushClient(command) : nullptr;
    if (client) client->consentGranted(*granted);
}

void OneSignalPush::setInAppMessageClickHandler(const PLDInvokedUrlCommand& command) {
    if (auto client = pushClient(command)) {
        // The id lives in the handler and not in the process state, so clicks go to the callback
        // of the command that set this handler.
        client->setInAppMessageClickHandler([id = command.callbackId()](platform::InAppMessageAction action) {
            onMain("push: in-app message clicked",
                   [id, action] { successCallback(id, push::inAppClickRecord(action)); });
        });
    }
}

void OneSignalPush::setInAppMessageLifecycleHandler(const PLDInvokedUrlCommand& command) {
    auto client = pushClient(command);
    if (!client) return;
    // One client handler serves all four events, and the setOn actions only store callback ids.
    // The page therefore has to call this action too before any of those events can reach it.
    client->setInAppMessageLifecycleHandler([](platform::InAppMessageEvent event, Json message) {
        onMain("push: in-app message event", [event, message] {
            auto& state = processState();
            const std::string* slot = nullptr;
            switch (event) {
                case platform::InAppMessageEvent::WillDisplay: slot = &state.inAppMessageWillDisplayCallbackId; break;
                case platform::InAppMessageEvent::DidDisplay: slot = &state.inAppMessageDidDisplayCallbackId; break;
                case platform::InAppMessageEvent::WillDismiss: slot = &state.inAppMessageWillDismissCallbackId; break;
                case platform::InAppMessageEvent::DidDismiss: slot = &state.inAppMessageDidDismissCallbackId; break;
            }
            // An event outside the cases above leaves the slot null, and an empty id means that
            // the page has not asked for this event. Both are skipped.
            if (slot && !slot->empty()) successCallback(*slot, message);
        });
    });
}

void OneSignalPush::setOnWillDisplayInAppMessageHandler(const PLDInvokedUrlCommand& command) {
    // The id is read when an event is handled, so it may be stored before or after the lifecycle
    // handler is set.
    processState().inAppMessageWillDisplayCallbackId = command.callbackId().value_or("");
}

void OneSignalPush::setOnDidDisplayInAppMessageHandler(const PLDInvokedUrlCommand& command) {
    processState().inAppMessageDidDisplayCallbackId = command.callbackId().value_or("");
}

void OneSignalPush::setOnWillDismissInAppMessageHandler(const PLDInvokedUrlCommand& command) {
    processState().inAppMessageWillDismissCallbackId = command.callbackId().value_or("");
}

void OneSignalPush::setOnDidDismissInAppMessageHandler(const PLDInvokedUrlCommand& command) {
    // A command without a callback stores an empty id, which turns the event off again.
    processState().inAppMessageDidDismissCallbackId = command.callbackId().value_or("");
}

void OneSignalPush::addTriggers(const PLDInvokedUrlCommand& command) {
    const auto triggers = objectArgument(command, 0);
    // Works like sendTags: the argument is judged first, and no outcome is reported to the page.
    auto client = triggers ? clientForData(command, false) : nullptr;
    if (client) client->addTriggers(*triggers);
}

void OneSignalPush::removeTriggersForKeys(const PLDInvokedUrlCommand& command) {
    const auto keys = command.argumentAtIndex(0);
    if (!keys || !keys->is_array()) {
        log("OneSignalPush removeTriggersForKeys: argument 0 must be an array");
        return;
    }
    // Entries that are not strings are dropped by stringsOf, so the client may receive a shorter
    // list than the page gave, even an empty one.
    if (auto client = clientForData(command, false)) client->removeTriggersForKeys(stringsOf(command, *keys));
}

void OneSignalPush::getTriggerValueForKey(const PLDInvokedUrlCommand& command) {
    const auto key = stringArgument(command, 0);
    // Reading a trigger is allowed while consent is missing; only adding and removing triggers
    // waits for it.
    auto client = pushClient(command);
    if (!client) return;
    // A key that is not a string still gets an answer: like a key for which the client has no
    // value, it gives {"value": null}.
    const auto value = key ? client->getTriggerValueForKey(*key) : std::nullopt;
    successCallback(command.callbackId(), Json{{"value", value.value_or(nullptr)}});
}

void OneSignalPush::pauseInAppMessages(const PLDInvokedUrlCommand& command) {
    const auto paused = boolArgument(command, 0);
    // Pausing reaches the client even while consent is missing, since it sends nothing of the
    // user's.
    auto client = paused ? pushClient(command) : nullptr;
    if (client) client->pauseInAppMessages(*paused);
}

void OneSignalPush::setLaunchURLsInApp(const PLDInvokedUrlCommand& command) {
    const auto inApp = boolArgument(command, 0);
    auto client = inApp ? pushClient(command) : nullptr;
    // The choice is the client's to apply. openLaunchURL does not read it and goes by the filter's
    // verdict alone.
    if (client) client->setLaunchURLsInApp(*inApp);
}

namespace {

// Shared by the three outcome actions: `withValue` makes a number in argument 1 compulsory, and
// `unique` is only passed on to the client.
void sendAnOutcome(const PLDInvokedUrlCommand& command, bool unique, bool withValue) {
    auto client = clientForData(command, true);
    if (!client) return;
    auto name = stringArgument(command, 0);
    // Left absent when no value is wanted, so an extra argument given to sendOutcome is ignored.
    const auto value = withValue ? command.argumentAtIndex(1) : std::nullopt;
    // The value's type matters only with `withValue`. A value of 0 is accepted, while a missing
    // one or the string "5" is answered as invalid.
    if (!name || (withValue && (!value || !value->is_number()))) return answerBadArgument(command);
    platform::PushOutcome outcome{std::move(*name), withValue ? std::optional(value->get<double>()) : std::nullopt,
                                  unique};
    client->sendOutcome(outcome, answerTo(command.callbackId()), failureTo(command.callbackId()));
}

}  // namespace

void OneSignalPush::sendOutcome(const PLDInvokedUrlCommand& command) { sendAnOutcome(command, false, false); }

void OneSignalPush::sendUniqueOutcome(const PLDInvokedUrlCommand& command) { sendAnOutcome(command, true, false); }

// The arguments ["purchase", 2.5] become an outcome named "purchase" with the value 2.5, not
// marked as unique.
void OneSignalPush::sendOutcomeWithValue(const PLDInvokedUrlCommand& command) { sendAnOutcome(command, false, true); }

void OneSignalPush::promptLocation(const PLDInvokedUrlCommand& command) {
    // The page gets no answer, whether the client was asked to prompt or the command was held
    // back.
    if (auto client = clientForData(command, false)) client->promptLocation();
}

void OneSignalPush::setLocationShared(const PLDInvokedUrlCommand& command) {
    const auto shared = boolArgument(command, 0);
    // Unlike the pause switch this concerns the user's own data, so it is dropped while consent is
    // missing.
    auto client = shared ? clientForData(command, false) : nullptr;
    if (client) client->setLocationShared(*shared);
}

void OneSignalPush::isLocationShared(const PLDInvokedUrlCommand& command) {
    if (auto client = pushClient(command)) {
        // Only reports the client's setting, so it is answered without consent.
        successCallback(command.callbackId(), Json{{"value", client->isLocationShared()}});
    }
}

void OneSignalPush::enterLiveActivity(const PLDInvokedUrlCommand& command) {
    auto client = clientForData(command, true);
    if (!client) return;
    const auto activity = stringArgument(command, 0);
    // Read only after a usable activity, so the single test below covers both arguments, and the
    // activity is known to hold a value when it is passed on.
    const auto token = activity ? stringArgument(command, 1) : std::nullopt;
    if (!token) return answerBadArgument(command);
    client->enterLiveActivity(*activity, *token, answerTo(command.callbackId()), failureTo(command.callbackId()));
}

void OneSignalPush::exitLiveActivity(const PLDInvokedUrlCommand& command) {
    auto client = clientForData(command, true);
    if (!client) return;
    const auto activity = stringArgument(command, 0);
    // Leaving needs the activity alone; no token is read here.
    if (!activity) return answerBadArgument(command);
    client->exitLiveActivity(*activity, answerTo(command.callbackId()), failureTo(command.callbackId()));
}

}  // namespace pallad

#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"

namespace pallad::platform {

// A notification as the push client received it.
struct PushNotification {
    std::string notificationId;
    std::string title;
    std::string body;
    // Opened when the user clicks the notification, if the app allows it.
    std::optional<std::string> launchURL;
    // What the sender attached, passed through.
    Json additionalData = Json::object();
    // The client's JSON text form of the notification: what the page is
    // given. A client may hand over text that does not parse.
    std::string jsonText;
};

// A notification the user opened.
struct PushOpenedResult {
    PushNotification notification;
    // The button the user chose; none for a click on the notification.
    std::optional<std::string> actionId;
    // The client's JSON text form of the whole result.
    std::string jsonText;
};

// How many opened notifications are kept for a page that is not listening
// yet, the oldest dropped first.
inline constexpr std::size_t kHeldOpenedNotifications = 16;

// Shows the notification it is given, or nothing when given none. Runs once.
using PushDisplayCompletion = std::function<void(std::optional<PushNotification>)>;

struct PushError {
    std::string description;
    // The service's details, passed through to the page.
    Json userInfo = Json::object();
};

using PushFailure = std::function<void(PushError)>;
using PushDone = std::function<void()>;
using PushAnswer = std::function<void(Json)>;

enum class PushObserverKind { Permission, Subscription, Email, Sms };

enum class InAppMessageEvent { WillDisplay, DidDisplay, WillDismiss, DidDismiss };

// What the user clicked in an in-app message.
struct InAppMessageAction {
    std::optional<std::string> clickName;
    // Absolute.
    std::optional<std::string> clickUrl;
    bool firstClick = false;
    bool closesMessage = false;
    // The action's JSON representation ("outcomes" and "tags" are read from it).
    Json json = Json::object();
};

struct PushOutcome {
    std::string name;
    std::optional<double> value;
    bool unique = false;
};

// How the application sets the client up at launch, before anything else
// reaches it.
struct PushClientSettings {
    // The application's name, as notifications show it.
    std::string appName;
    // Where the client keeps what it must remember between runs; nothing is
    // kept without one.
    std::optional<std::filesystem::path> stateFile;
    // The stream the deliveries arrive on; none receives nothing.
    std::optional<std::string> deliveryURL;
    // Nothing leaves the client until the user has consented.
    bool requiresPrivacyConsent = false;
};

// The push service's client: one per process. Called on the main thread;
// its handlers, observers and answers may run on any thread, at any time
// after the call that gave them (never inside it).
class PushClient {
public:
    virtual ~PushClient() = default;

    virtual void configure(const PushClientSettings& settings) = 0;
    virtual void setWrapperType(const std::string& type) = 0;
    virtual void setAppId(const std::optional<std::string>& appId) = 0;
    // Starts the client; the launch options are the application's, absent
    // when the page starts it.
    virtual void initWithLaunchOptions(const std::optional<Json>& launchOptions) = 0;
    virtual void setLogLevel(int logLevel, int visualLevel) = 0;
    // Writes a line through the client's logger.
    virtual void log(int level, const std::string& message) = 0;

    // Replaces the handler of notifications that arrive while the
    // application is in the foreground; each comes with its completion.
    virtual void setNotificationWillShowInForegroundHandler(
        std::function<void(PushNotification, PushDisplayCompletion)> handler) = 0;
    virtual void setNotificationOpenedHandler(std::function<void(PushOpenedResult)> handler) = 0;
    // Each change arrives as the client's dictionary form of it; the e-mail
    // and SMS ones are {"from": state, "to": state} with "isSubscribed".
    virtual void addObserver(PushObserverKind kind, std::function<void(Json change)> observer) = 0;
    // Asks the user once; answers whether push is allowed.
    virtual void promptForPushNotifications(bool fallbackToSettings, std::function<void(bool accepted)> answer) = 0;
    virtual void registerForProvisionalAuthorization(std::function<void(bool accepted)> answer) = 0;
    virtual void disablePush(bool disabled) = 0;
    virtual Json deviceState() = 0;
    virtual void setProvidesNotificationSettingsView(bool provides) = 0;

    // The user's data at the service.
    virtual void setLanguage(const std::string& language, PushDone success, PushFailure failure) = 0;
    virtual void getTags(PushAnswer success) = 0;
    virtual void sendTags(const Json& tags) = 0;
    virtual void deleteTags(const std::vector<std::string>& keys) = 0;
    // Without a hash the address is unauthenticated.
    virtual void setEmail(const std::string& email, const std::optional<std::string>& hash, PushDone success,
                          PushFailure failure) = 0;
    virtual void logoutEmail(PushDone success, PushFailure failure) = 0;
    virtual void setSMSNumber(const std::string& number, const std::optional<std::string>& hash, PushAnswer success,
                              PushFailure failure) = 0;
    virtual void logoutSMSNumber(PushAnswer success, PushFailure failure) = 0;
    virtual void setExternalUserId(const std::string& id, const std::optional<std::string>& hash, PushAnswer success,
                                   PushFailure failure) = 0;
    virtual void removeExternalUserId(PushAnswer success, PushFailure failure) = 0;
    virtual void postNotification(const Json& notification, PushAnswer success, PushFailure failure) = 0;

    // Privacy consent: true while consent is required and not given.
    virtual bool requiresUserPrivacyConsent() = 0;
    virtual void setRequiresUserPrivacyConsent(bool required) = 0;
    virtual void consentGranted(bool granted) = 0;

    // In-app messages.
    virtual void setInAppMessageClickHandler(std::function<void(InAppMessageAction)> handler) = 0;
    virtual void setInAppMessageLifecycleHandler(std::function<void(InAppMessageEvent, Json message)> handler) = 0;
    virtual void addTriggers(const Json& triggers) = 0;
    virtual void removeTriggersForKeys(const std::vector<std::string>& keys) = 0;
    virtual std::optional<Json> getTriggerValueForKey(const std::string& key) = 0;
    virtual void pauseInAppMessages(bool paused) = 0;
    virtual void setLaunchURLsInApp(bool inApp) = 0;

    // Answers the outcome event's JSON representation; fails where no
    // service counts outcomes.
    virtual void sendOutcome(const PushOutcome& outcome, PushAnswer success, PushFailure failure) = 0;

    virtual void promptLocation() = 0;
    virtual void setLocationShared(bool shared) = 0;
    virtual bool isLocationShared() = 0;

    virtual void enterLiveActivity(const std::string& activityId, const std::string& token, PushAnswer success,
                                   PushFailure failure) = 0;
    virtual void exitLiveActivity(const std::string& activityId, PushAnswer success, PushFailure failure) = 0;
};

// A notification shown to the user by the desktop.
struct PresentedNotification {
    // The application's name, as the desktop shows it.
    std::string appName;
    // Plain text; the presenter escapes it where the desktop reads markup.
    std::string title;
    std::string body;
};

// Shows notifications outside the application's window. Main thread only;
// `clicked` runs on the main thread, at most once, when the user clicks.
class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    // Shows it under `key`, replacing one shown under the same key.
    virtual void show(const std::string& key, const PresentedNotification& notification,
                      std::function<void()> clicked) = 0;
    virtual void close(const std::string& key) = 0;
};

// One message of the delivery stream.
struct PushDelivery {
    // The stream's identifier of the message; empty when it has none.
    std::string id;
    // The message's data: a notification as JSON text.
    std::string data;
};

// Where deliveries come from. Main thread only; `delivered` runs on the main
// thread, in the order the messages arrived.
class PushDeliverySource {
public:
    virtual ~PushDeliverySource() = default;
    // Starts receiving after the message `lastId` (empty: from now on).
    virtual void start(const std::string& lastId, std::function<void(PushDelivery)> delivered) = 0;
    virtual void stop() = 0;
};

}  // namespace pallad::platform

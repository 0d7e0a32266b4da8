#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Push.h"

namespace pallad::platform {

// The push client as a test drives it. Every call is recorded in `calls`
// (what the application sent to the service); answers wait in `pending`
// until the test gives them; events are raised by the test. Handlers and
// answers run inside the test's call, as a client's own thread would run
// them: the plugin must post them to the main thread itself.
class SimPushClient final : public PushClient {
public:
    struct Call {
        std::string operation;
        Json arguments;
    };
    // An answer the service still owes.
    struct Pending {
        std::string operation;
        std::function<void(Json)> succeed;
        PushFailure fail;
    };

    void configure(const PushClientSettings& settings) override;
    void setWrapperType(const std::string& type) override { record("setWrapperType", type); }
    void setAppId(const std::optional<std::string>& appId) override;
    void initWithLaunchOptions(const std::optional<Json>& launchOptions) override;
    void setLogLevel(int logLevel, int visualLevel) override { record("setLogLevel", {logLevel, visualLevel}); }
    void log(int level, const std::string& message) override { logLines.push_back({level, message}); }

    void setNotificationWillShowInForegroundHandler(
        std::function<void(PushNotification, PushDisplayCompletion)> handler) override;
    void setNotificationOpenedHandler(std::function<void(PushOpenedResult)> handler) override;
    void addObserver(PushObserverKind kind, std::function<void(Json)> observer) override;
    void promptForPushNotifications(bool fallbackToSettings, std::function<void(bool)> answer) override;
    void registerForProvisionalAuthorization(std::function<void(bool)> answer) override;
    void disablePush(bool disabled) override { record("disablePush", disabled); }
    Json deviceState() override { return state; }
    void setProvidesNotificationSettingsView(bool provides) override {
        record("setProvidesNotificationSettingsView", provides);
    }

    void setLanguage(const std::string& language, PushDone success, PushFailure failure) override;
    void getTags(PushAnswer success) override;
    void sendTags(const Json& tags) override { record("sendTags", tags); }
    void deleteTags(const std::vector<std::string>& keys) override { record("deleteTags", keys); }
    void setEmail(const std::string& email, const std::optional<std::string>& hash, PushDone success,
                  PushFailure failure) override;
    void logoutEmail(PushDone success, PushFailure failure) override;
    void setSMSNumber(const std::string& number, const std::optional<std::string>& hash, PushAnswer success,
                      PushFailure failure) override;
    void logoutSMSNumber(PushAnswer success, PushFailure failure) override;
    void setExternalUserId(const std::string& id, const std::optional<std::string>& hash, PushAnswer success,
                           PushFailure failure) override;
    void removeExternalUserId(PushAnswer success, PushFailure failure) override;
    void postNotification(const Json& notification, PushAnswer success, PushFailure failure) override;

    bool requiresUserPrivacyConsent() override { return consentRequired && !consentGiven; }
    void setRequiresUserPrivacyConsent(bool required) override { consentRequired = required; }
    void consentGranted(bool granted) override { consentGiven = granted; }

    void setInAppMessageClickHandler(std::function<void(InAppMessageAction)> handler) override;
    void setInAppMessageLifecycleHandler(std::function<void(InAppMessageEvent, Json)> handler) override;
    void addTriggers(const Json& triggers) override;
    void removeTriggersForKeys(const std::vector<std::string>& keys) override;
    std::optional<Json> getTriggerValueForKey(const std::string& key) override;
    void pauseInAppMessages(bool paused) override { record("pauseInAppMessages", paused); }
    void setLaunchURLsInApp(bool inApp) override { record("setLaunchURLsInApp", inApp); }

    void sendOutcome(const PushOutcome& outcome, PushAnswer success, PushFailure failure) override;

    void promptLocation() override { record("promptLocation", nullptr); }
    void setLocationShared(bool shared) override;
    bool isLocationShared() override { return locationShared; }

    void enterLiveActivity(const std::string& activityId, const std::string& token, PushAnswer success,
                           PushFailure failure) override;
    void exitLiveActivity(const std::string& activityId, PushAnswer success, PushFailure failure) override;

    // What the outside world does.
    // A notification arriving while the application is in the foreground;
    // without a handler it is shown at once.
    void arriveInForeground(const PushNotification& notification);
    // The user opens a notification; held until a handler is set.
    void open(const PushOpenedResult& opened);
    // A change for every observer of that kind.
    void change(PushObserverKind kind, const Json& change);
    void inAppMessage(InAppMessageEvent event, const Json& message);
    void clickInAppMessage(const InAppMessageAction& action);
    // Answers the oldest pending call of `operation`; false when none waits.
    bool succeed(const std::string& operation, const Json& result = Json::object());
    bool fail(const std::string& operation, const PushError& error);

    std::vector<Call> calls;
    std::deque<Pending> pending;
    std::vector<std::pair<int, std::string>> logLines;
    // What the completions of foreground notifications asked to show:
    // the notification, or nothing to suppress it, in the order they ran.
    std::vector<std::optional<PushNotification>> displayed;
    std::map<PushObserverKind, int> observerRegistrations;
    std::optional<PushClientSettings> settings;
    Json state = Json::object();
    Json triggers = Json::object();
    bool consentRequired = false;
    bool consentGiven = false;
    bool locationShared = false;

    // The calls of `operation`, in order.
    std::vector<Json> callsOf(const std::string& operation) const;

private:
    void record(const std::string& operation, Json arguments) { calls.push_back({operation, std::move(arguments)}); }
    void await(const std::string& operation, std::function<void(Json)> succeed, PushFailure fail);
    static std::function<void(Json)> ignoringResult(PushDone success);

    std::function<void(PushNotification, PushDisplayCompletion)> foreground_;
    std::function<void(PushOpenedResult)> opened_;
    std::deque<PushOpenedResult> heldOpens_;
    std::map<PushObserverKind, std::vector<std::function<void(Json)>>> observers_;
    std::function<void(InAppMessageAction)> inAppClick_;
    std::function<void(InAppMessageEvent, Json)> inAppLifecycle_;
};

// Notifications the desktop would show, as records a test reads and clicks.
class SimNotificationPresenter final : public NotificationPresenter {
public:
    struct Shown {
        std::string key;
        PresentedNotification notification;
        std::function<void()> clicked;
    };

    void show(const std::string& key, const PresentedNotification& notification,
              std::function<void()> clicked) override;
    void close(const std::string& key) override;

    // Clicks the notification shown under `key`; false when none is.
    bool click(const std::string& key);

    std::vector<Shown> shown;
};

}  // namespace pallad::platform

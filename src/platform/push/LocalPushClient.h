#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Push.h"
#include "platform/push/PushStateFile.h"

namespace pallad::platform::push {

// The desktop's push client. Notifications arrive from a delivery source
// (the stream named by the configuration), received while the user allows
// notifications, consent is not missing and push is not disabled, and are handed to the page's
// foreground handler while the application's window is active, otherwise
// shown by the desktop's notification presenter; a click on one is the
// opened event. The permission is asked through the application's alerts
// and kept; tags, language, external user id, consent and the location flag
// are kept in the state file and shown in the device state (triggers for
// the run only). What needs a push service of its own (posting
// notifications, e-mail, SMS, outcomes, live activities) fails, saying so.
// Main thread only; every handler, observer and answer runs on a later turn
// of the main queue.
class LocalPushClient final : public PushClient, public std::enable_shared_from_this<LocalPushClient> {
public:
    // Makes the source for the configured stream URL.
    using SourceFactory = std::function<std::unique_ptr<PushDeliverySource>(const std::string& url)>;

    // The newest notification ids remembered, so that none is handed on twice.
    static constexpr std::size_t kRememberedIds = 64;
    // Opens are kept until the page sets its handler (kHeldOpenedNotifications
    // of them).

    explicit LocalPushClient(SourceFactory sources);
    ~LocalPushClient() override;

    // Closes the stream for good, while the services it uses (the timer of
    // its next attempt) are still installed, and writes the state still
    // waiting (the resume point above all) on the calling thread: for the
    // platform going away, after its background queue has finished. No
    // observer is told.
    void close();

    void configure(const PushClientSettings& settings) override;
    // The desktop's stream needs neither: the configuration names it.
    void setWrapperType(const std::string&) override {}
    void setAppId(const std::optional<std::string>&) override {}
    void initWithLaunchOptions(const std::optional<Json>& launchOptions) override;
    void setLogLevel(int logLevel, int visualLevel) override;
    void log(int level, const std::string& message) override;

    void setNotificationWillShowInForegroundHandler(
        std::function<void(PushNotification, PushDisplayCompletion)> handler) override;
    void setNotificationOpenedHandler(std::function<void(PushOpenedResult)> handler) override;
    void addObserver(PushObserverKind kind, std::function<void(Json)> observer) override;
    void promptForPushNotifications(bool fallbackToSettings, std::function<void(bool)> answer) override;
    void registerForProvisionalAuthorization(std::function<void(bool)> answer) override;
    void disablePush(bool disabled) override;
    Json deviceState() override;
    // The desktop has no settings page of its own to offer instead.
    void setProvidesNotificationSettingsView(bool) override {}

    void setLanguage(const std::string& language, PushDone success, PushFailure failure) override;
    void getTags(PushAnswer success) override;
    void sendTags(const Json& tags) override;
    void deleteTags(const std::vector<std::string>& keys) override;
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

    bool requiresUserPrivacyConsent() override;
    void setRequiresUserPrivacyConsent(bool required) override;
    void consentGranted(bool granted) override;

    // No in-app messages come to the desktop: these handlers are never called.
    void setInAppMessageClickHandler(std::function<void(InAppMessageAction)>) override {}
    void setInAppMessageLifecycleHandler(std::function<void(InAppMessageEvent, Json)>) override {}
    void addTriggers(const Json& triggers) override;
    void removeTriggersForKeys(const std::vector<std::string>& keys) override;
    std::optional<Json> getTriggerValueForKey(const std::string& key) override;
    void pauseInAppMessages(bool) override {}
    // The plugin opens launch URLs by the app's allow lists.
    void setLaunchURLsInApp(bool) override {}

    void sendOutcome(const PushOutcome& outcome, PushAnswer success, PushFailure failure) override;

    void promptLocation() override;
    void setLocationShared(bool shared) override;
    bool isLocationShared() override;

    void enterLiveActivity(const std::string& activityId, const std::string& token, PushAnswer success,
                           PushFailure failure) override;
    void exitLiveActivity(const std::string& activityId, PushAnswer success, PushFailure failure) override;

    // The notification a stream message describes: a JSON object with
    // "title", "body" and optionally "id", "launchURL" and "additionalData";
    // any other text is the body of a notification without title.
    static PushNotification notificationFromDelivery(const PushDelivery& delivery);

private:
    enum class Permission { NotDetermined, Denied, Authorized, Provisional };

    // Runs `task` on a later turn of the main queue, unless the client is gone.
    void later(std::string_view label, std::function<void(LocalPushClient&)> task);
    // Saves the state on a later turn, once for all the changes before it.
    void keep();
    void save();
    // Writes what keep() has not yet written, on this thread.
    void keepNow();
    Permission permission() const;
    void setPermission(Permission permission);
    Json permissionState() const;
    Json subscriptionState() const;
    // Whether the stream is being received.
    bool isSubscribed() const { return static_cast<bool>(source_); }
    void notifyObservers(PushObserverKind kind, const Json& from, const Json& to);
    void changeSubscription(const std::function<void()>& change);
    // Starts or stops the stream as consent and the user's choice allow.
    void updateDeliveries();
    void delivered(const PushDelivery& delivery);
    void present(const PushNotification& notification);
    void opened(const PushNotification& notification);
    // A failure for what needs a push service that this desktop has not.
    static PushError noService(const std::string& what);
    void failWithoutService(const PushFailure& failure, const std::string& what);

    SourceFactory sources_;
    PushClientSettings settings_;
    PushStateFile file_;
    Json state_ = Json::object();
    // A change of state_ waits for save().
    bool unsaved_ = false;
    bool started_ = false;
    bool closed_ = false;
    int logLevel_ = 4;
    Json triggers_ = Json::object();
    std::unique_ptr<PushDeliverySource> source_;
    std::deque<std::string> rememberedIds_;
    std::function<void(PushNotification, PushDisplayCompletion)> foreground_;
    std::function<void(PushOpenedResult)> opened_;
    std::deque<PushOpenedResult> heldOpens_;
    // The answers owed once the open permission prompt is answered; empty
    // while none is open.
    std::vector<std::function<void(bool)>> waitingForPrompt_;
    std::map<PushObserverKind, std::vector<std::function<void(Json)>>> observers_;
};

}  // namespace pallad::platform::push

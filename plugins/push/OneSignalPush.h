#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/PLDPlugin.h"
#include "platform/Push.h"
#include "platform/Timers.h"

namespace pallad {

// Push notifications for the page: starts the platform's push client, hands
// the page the notifications that arrive and the ones the user opens, the
// changes of permission and subscriptions, and forwards the user's data
// (tags, language, e-mail, SMS number, external id), consent, in-app
// messages, outcomes, location sharing and live activities. Every answer
// keeps its callback. The client may call back on any thread: each call is
// posted to the main thread, where all of the plugin's state lives.
class OneSignalPush final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "OneSignalPush";
    // A notification the page has not decided about is shown after this long,
    // or as soon as kPendingCompletionLimit newer ones wait too.
    static constexpr double kCompletionDeadlineSeconds = 25;
    static constexpr std::size_t kPendingCompletionLimit = 64;
    // Opened notifications are kept for the page until `init`
    // (platform::kHeldOpenedNotifications of them).

    OneSignalPush();
    ~OneSignalPush() override;

    // The launch step: configures the client from the preferences and starts
    // it with the launch options, before the host starts.
    static void launch(const Json& launchOptions, const Json& settings);
    // Forgets the process-wide state (tests).
    static void resetProcessState();

    // Notifications that arrived in the foreground and wait for the page's
    // decision.
    std::size_t pendingCompletions() const {
        return notificationCompletionCache_ ? notificationCompletionCache_->size() : 0;
    }

    // Opens the launch URL of an opened notification where the allow lists
    // let it: handed to the system, or loaded in the app's web view.
    void openLaunchURL(const std::string& url);

private:
    struct PendingCompletion {
        platform::PushNotification notification;
        platform::PushDisplayCompletion completion;
        // Shows the notification when the page does not decide in time.
        platform::TimerId deadline = 0;
        // The order of arrival: the oldest gives way to one over the limit.
        std::uint64_t arrival = 0;
    };

    // Notification events.
    void init(const PLDInvokedUrlCommand& command);
    void setNotificationWillShowInForegroundHandler(const PLDInvokedUrlCommand& command);
    void completeNotification(const PLDInvokedUrlCommand& command);
    void setNotificationOpenedHandler(const PLDInvokedUrlCommand& command);
    void addPermissionObserver(const PLDInvokedUrlCommand& command);
    void addSubscriptionObserver(const PLDInvokedUrlCommand& command);
    void addEmailSubscriptionObserver(const PLDInvokedUrlCommand& command);
    void addSMSSubscriptionObserver(const PLDInvokedUrlCommand& command);
    void promptForPushNotificationsWithUserResponse(const PLDInvokedUrlCommand& command);
    void registerForProvisionalAuthorization(const PLDInvokedUrlCommand& command);
    void disablePush(const PLDInvokedUrlCommand& command);
    void getDeviceState(const PLDInvokedUrlCommand& command);
    void setLogLevel(const PLDInvokedUrlCommand& command);
    void setProvidesNotificationSettingsView(const PLDInvokedUrlCommand& command);

    // The user's data.
    void setLanguage(const PLDInvokedUrlCommand& command);
    void getTags(const PLDInvokedUrlCommand& command);
    void sendTags(const PLDInvokedUrlCommand& command);
    void deleteTags(const PLDInvokedUrlCommand& command);
    void setEmail(const PLDInvokedUrlCommand& command);
    void setUnauthenticatedEmail(const PLDInvokedUrlCommand& command);
    void logoutEmail(const PLDInvokedUrlCommand& command);
    void setSMSNumber(const PLDInvokedUrlCommand& command);
    void setUnauthenticatedSMSNumber(const PLDInvokedUrlCommand& command);
    void logoutSMSNumber(const PLDInvokedUrlCommand& command);
    void setExternalUserId(const PLDInvokedUrlCommand& command);
    void removeExternalUserId(const PLDInvokedUrlCommand& command);
    void postNotification(const PLDInvokedUrlCommand& command);

    // Consent.
    void userProvidedPrivacyConsent(const PLDInvokedUrlCommand& command);
    void requiresUserPrivacyConsent(const PLDInvokedUrlCommand& command);
    void setRequiresUserPrivacyConsent(const PLDInvokedUrlCommand& command);
    void provideUserConsent(const PLDInvokedUrlCommand& command);

    // In-app messages.
    void setInAppMessageClickHandler(const PLDInvokedUrlCommand& command);
    void setInAppMessageLifecycleHandler(const PLDInvokedUrlCommand& command);
    void setOnWillDisplayInAppMessageHandler(const PLDInvokedUrlCommand& command);
    void setOnDidDisplayInAppMessageHandler(const PLDInvokedUrlCommand& command);
    void setOnWillDismissInAppMessageHandler(const PLDInvokedUrlCommand& command);
    void setOnDidDismissInAppMessageHandler(const PLDInvokedUrlCommand& command);
    void addTriggers(const PLDInvokedUrlCommand& command);
    void removeTriggersForKeys(const PLDInvokedUrlCommand& command);
    void getTriggerValueForKey(const PLDInvokedUrlCommand& command);
    void pauseInAppMessages(const PLDInvokedUrlCommand& command);
    void setLaunchURLsInApp(const PLDInvokedUrlCommand& command);

    // Outcomes, location, live activities.
    void sendOutcome(const PLDInvokedUrlCommand& command);
    void sendUniqueOutcome(const PLDInvokedUrlCommand& command);
    void sendOutcomeWithValue(const PLDInvokedUrlCommand& command);
    void promptLocation(const PLDInvokedUrlCommand& command);
    void setLocationShared(const PLDInvokedUrlCommand& command);
    void isLocationShared(const PLDInvokedUrlCommand& command);
    void enterLiveActivity(const PLDInvokedUrlCommand& command);
    void exitLiveActivity(const PLDInvokedUrlCommand& command);

    // A notification that arrived in the foreground, on the main thread.
    void notificationWillShowInForeground(platform::PushNotification notification,
                                          platform::PushDisplayCompletion completion);
    // Completes the cached notification (shown or not) and forgets it; false
    // when none is cached under the id.
    bool complete(const std::string& notificationId, bool display);
    void showAllPending();

    // The foreground notifications waiting for the page, by id; from `init` on.
    std::optional<std::map<std::string, PendingCompletion>> notificationCompletionCache_;
    std::uint64_t arrivals_ = 0;
};

}  // namespace pallad

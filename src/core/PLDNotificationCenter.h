#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pallad {

// Notification names; each name equals its own string.
inline constexpr std::string_view PLDPageDidLoadNotification = "PLDPageDidLoadNotification";
inline constexpr std::string_view PLDPluginResetNotification = "PLDPluginResetNotification";
inline constexpr std::string_view PLDPluginHandleOpenURLNotification = "PLDPluginHandleOpenURLNotification";
inline constexpr std::string_view PLDPluginHandleOpenURLWithAppSourceAndAnnotationNotification =
    "PLDPluginHandleOpenURLWithAppSourceAndAnnotationNotification";
inline constexpr std::string_view PLDViewWillAppearNotification = "PLDViewWillAppearNotification";
inline constexpr std::string_view PLDViewDidAppearNotification = "PLDViewDidAppearNotification";
inline constexpr std::string_view PLDViewWillDisappearNotification = "PLDViewWillDisappearNotification";
inline constexpr std::string_view PLDViewDidDisappearNotification = "PLDViewDidDisappearNotification";
inline constexpr std::string_view PLDViewWillLayoutSubviewsNotification = "PLDViewWillLayoutSubviewsNotification";
inline constexpr std::string_view PLDViewDidLayoutSubviewsNotification = "PLDViewDidLayoutSubviewsNotification";
inline constexpr std::string_view PLDViewWillTransitionToSizeNotification = "PLDViewWillTransitionToSizeNotification";

// Application lifecycle events, posted by the platform backend.
inline constexpr std::string_view PLDApplicationWillTerminateNotification = "PLDApplicationWillTerminateNotification";
inline constexpr std::string_view PLDApplicationDidReceiveMemoryWarningNotification =
    "PLDApplicationDidReceiveMemoryWarningNotification";
inline constexpr std::string_view PLDApplicationWillResignActiveNotification =
    "PLDApplicationWillResignActiveNotification";
inline constexpr std::string_view PLDApplicationDidEnterBackgroundNotification =
    "PLDApplicationDidEnterBackgroundNotification";
inline constexpr std::string_view PLDApplicationWillEnterForegroundNotification =
    "PLDApplicationWillEnterForegroundNotification";
inline constexpr std::string_view PLDApplicationDidBecomeActiveNotification =
    "PLDApplicationDidBecomeActiveNotification";

struct PLDNotification {
    std::string name;
    const void* sender = nullptr;  // identity of the poster, for filtering
    std::any object;               // the payload: a URL, a dictionary, a size ...
};

// Delivers each notification synchronously, on the posting thread, to every
// observer of its name (and of its sender, when an observer asked for one).
class PLDNotificationCenter {
public:
    using Handler = std::function<void(const PLDNotification&)>;

    static PLDNotificationCenter& defaultCenter();

    // `sender` nullptr observes every sender.
    void addObserver(const void* observer, std::string_view name, const void* sender, Handler handler);
    // Removes every subscription of `observer`; a post under way skips it.
    void removeObserver(const void* observer);

    void post(std::string_view name, const void* sender = nullptr, std::any object = {});

private:
    struct Subscription {
        const void* observer;
        std::string name;
        const void* sender;
        std::shared_ptr<Handler> handler;  // reset when removed
    };

    std::mutex mutex_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace pallad

/*
 * Keeps one process-wide set of platform services and hands it out to callers. The install
 * functions write its slots and the accessors read them, with no lock between. Accessors of
 * required services end the process on an empty slot; the IfInstalled ones return null and leave
 * the check to the caller.
 */
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>

namespace pallad::platform {
namespace {

// Built on the first call, so it is ready even during another source file's static initialization.
Services& installed() {
    static Services services;
    return services;
}

// The reference carries no ownership: a later install may destroy the service behind it, so fetch
// it afresh rather than keep it.
template <typename T>
T& require(const std::shared_ptr<T>& service, const char* name) {
    if (!service) {
        std::fprintf(stderr, "pallad: platform service '%s' used before install()\n", name);
        std::abort();
    }
    return *service;
}

}  // namespace

// Assigns every slot, so one left null in `services` clears what was installed there.
void install(Services services) { installed() = std::move(services); }

void installHttpTransport(std::shared_ptr<HttpTransport> transport) { installed().http = std::move(transport); }

void installPhotoLibrary(std::shared_ptr<PhotoLibrary> library) { installed().photoLibrary = std::move(library); }

void installSignInService(std::shared_ptr<SignInService> service) { installed().signIn = std::move(service); }

MainQueue& mainQueue() { return require(installed().mainQueue, "mainQueue"); }
Timers& timers() { return require(installed().timers, "timers"); }
Clock& clock() { return require(installed().clock, "clock"); }
BackgroundQueue& backgroundQueue() { return require(installed().backgroundQueue, "backgroundQueue"); }
ViewFactory& views() { return require(installed().views, "views"); }
Application& application() { return require(installed().application, "application"); }
Alerts& alerts() { return require(installed().alerts, "alerts"); }
HttpTransport& http() { return require(installed().http, "http"); }
NetworkMonitor& network() { return require(installed().network, "network"); }
LauncherBadge& launcherBadge() { return require(installed().launcherBadge, "launcherBadge"); }
Haptics& haptics() { return require(installed().haptics, "haptics"); }
PhotoLibrary* photoLibraryIfInstalled() { return installed().photoLibrary.get(); }
HttpTransport* httpIfInstalled() { return installed().http.get(); }
StatusBar* statusBarIfInstalled() { return installed().statusBar.get(); }
MediaCapture* mediaCaptureIfInstalled() { return installed().mediaCapture.get(); }
Location* locationIfInstalled() { return installed().location.get(); }
SignInService* signInIfInstalled() { return installed().signIn.get(); }
// Shares ownership, so the client outlives its replacement for as long as the caller holds the
// pointer.
std::shared_ptr<PushClient> pushIfInstalled() { return installed().push; }
NotificationPresenter* notificationsIfInstalled() { return installed().notifications.get(); }

}  // namespace pallad::platform

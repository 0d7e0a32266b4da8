#pragma once

#include <memory>

#include "platform/Alerts.h"
#include "platform/Application.h"
#include "platform/BackgroundQueue.h"
#include "platform/Camera.h"
#include "platform/Feedback.h"
#include "platform/Http.h"
#include "platform/Network.h"
#include "base/LogSink.h"
#include "platform/PhotoLibrary.h"
#include "platform/Push.h"
#include "platform/SignIn.h"
#include "platform/RunLoop.h"
#include "platform/StatusBar.h"
#include "platform/Timers.h"
#include "platform/View.h"

namespace pallad::platform {

// The process-wide services a backend provides. The runner installs the real
// backend at start-up; tests install the simulated one.
struct Services {
    std::shared_ptr<MainQueue> mainQueue;
    std::shared_ptr<Timers> timers;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<BackgroundQueue> backgroundQueue;
    std::shared_ptr<ViewFactory> views;
    std::shared_ptr<Application> application;
    std::shared_ptr<Alerts> alerts;
    std::shared_ptr<HttpTransport> http;
    // Optional: without one, every look-up of a photo-library item fails.
    std::shared_ptr<PhotoLibrary> photoLibrary;
    std::shared_ptr<NetworkMonitor> network;
    std::shared_ptr<LauncherBadge> launcherBadge;
    std::shared_ptr<Haptics> haptics;
    // Optional: without one, the status-bar plugin keeps its state but shows nothing.
    std::shared_ptr<StatusBar> statusBar;
    // Optional: without them, no picture source is available and no
    // location is known.
    std::shared_ptr<MediaCapture> mediaCapture;
    std::shared_ptr<Location> location;
    // Optional: without one, no sign-in provider can be reached.
    std::shared_ptr<SignInService> signIn;
    // Optional: without a push client, the push plugin answers nothing; without
    // a presenter, notifications are only handed to the page.
    std::shared_ptr<PushClient> push;
    std::shared_ptr<NotificationPresenter> notifications;
};

// Installs the services; replaces any installed before. Not thread-safe:
// call it before other threads use the platform.
void install(Services services);

// Replaces only the HTTP transport.
void installHttpTransport(std::shared_ptr<HttpTransport> transport);

// Replaces only the photo library.
void installPhotoLibrary(std::shared_ptr<PhotoLibrary> library);

// Replaces only the sign-in service.
void installSignInService(std::shared_ptr<SignInService> service);

// The installed services. Using one before install() is a programming error.
MainQueue& mainQueue();
Timers& timers();
Clock& clock();
BackgroundQueue& backgroundQueue();
ViewFactory& views();
Application& application();
Alerts& alerts();
HttpTransport& http();
NetworkMonitor& network();
LauncherBadge& launcherBadge();
Haptics& haptics();
// The photo library, or null when none is installed.
PhotoLibrary* photoLibraryIfInstalled();
HttpTransport* httpIfInstalled();
// The window's status strip, or null when none is installed.
StatusBar* statusBarIfInstalled();
// The camera and picker, or null when none is installed.
MediaCapture* mediaCaptureIfInstalled();
// The location service, or null when none is installed.
Location* locationIfInstalled();
// The sign-in service, or null when none is installed.
SignInService* signInIfInstalled();
// The push client, or null when none is installed.
std::shared_ptr<PushClient> pushIfInstalled();
// The desktop's notification presenter, or null when none is installed.
NotificationPresenter* notificationsIfInstalled();

}  // namespace pallad::platform

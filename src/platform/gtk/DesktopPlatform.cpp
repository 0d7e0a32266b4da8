#include "platform/gtk/DesktopPlatform.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/Platform.h"

namespace pallad::platform {

DesktopPlatform::DesktopPlatform()
    : loop_(std::make_shared<DesktopRunLoop>()),
      background_(std::make_shared<ThreadPool>(std::max(2u, std::thread::hardware_concurrency()))),
      views_(std::make_shared<DesktopViewFactory>()),
      statusBar_(std::make_shared<DesktopStatusBar>()),
      application_(std::make_shared<DesktopApplication>(statusBar_)),
      alerts_(std::make_shared<DesktopAlerts>()),
      photoLibrary_(std::make_shared<DesktopPhotoLibrary>()),
      network_(std::make_shared<DesktopNetworkMonitor>()),
      sessionBus_(DesktopBus::forBus(G_BUS_TYPE_SESSION)),
      launcherBadge_(std::make_shared<DesktopLauncherBadge>(sessionBus_)),
      haptics_(std::make_shared<DesktopHaptics>(sessionBus_)),
      mediaCapture_(std::make_shared<DesktopMediaCapture>(DesktopPhotoLibrary::picturesFolder())),
      location_(std::make_shared<DesktopLocation>(DesktopBus::forBus(G_BUS_TYPE_SYSTEM))),
      signIn_(std::make_shared<oidc::OidcSignInService>()),
      push_(std::make_shared<push::LocalPushClient>([](const std::string& url) {
          return std::make_unique<push::ServerSentEventSource>(push::ServerSentEventSource::Options{url});
      })),
      notifications_(std::make_shared<DesktopNotifications>(sessionBus_)),
      http_(std::make_shared<CurlTransport>()) {
    install({loop_, loop_, loop_, background_, views_, application_, alerts_, http_, photoLibrary_, network_,
             launcherBadge_, haptics_, statusBar_, mediaCapture_, location_, signIn_, push_, notifications_});
}

DesktopPlatform::~DesktopPlatform() {
    // Nothing may reach for the services once they are uninstalled: the
    // transfer thread ends first (no event is parsed, no completion queued
    // after), then the background work already queued finishes, and the
    // push stream closes (cancelling the timer of its next attempt).
    http_->stop();
    background_->finish();
    push_->close();
    install({});
}

std::optional<std::string> DesktopPlatform::initializeGtk(HeadlessDisplay* headless) {
    if (headless) {
        if (auto error = headless->startIfNeeded()) return error;
    }
    // No accessibility bus runs in a plain session; GTK need not look for one.
    ::setenv("NO_AT_BRIDGE", "1", 0);
    ::setenv("GTK_A11Y", "none", 0);
    if (!gtk_init_check()) return std::string("no display (set DISPLAY or use --headless)");
    return std::nullopt;
}

}  // namespace pallad::platform

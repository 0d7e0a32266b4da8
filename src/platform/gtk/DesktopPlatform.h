#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/common/ThreadPool.h"
#include "platform/gtk/DesktopAlerts.h"
#include "platform/gtk/DesktopApplication.h"
#include "platform/gtk/DesktopFeedback.h"
#include "platform/gtk/DesktopNetworkMonitor.h"
#include "platform/gtk/DesktopNotifications.h"
#include "platform/push/LocalPushClient.h"
#include "platform/push/ServerSentEvents.h"
#include "platform/gtk/DesktopLocation.h"
#include "platform/oidc/OidcSignInClient.h"
#include "platform/gtk/DesktopMediaCapture.h"
#include "platform/gtk/DesktopPhotoLibrary.h"
#include "platform/gtk/DesktopRunLoop.h"
#include "platform/gtk/DesktopStatusBar.h"
#include "platform/gtk/DesktopViews.h"
#include "platform/gtk/HeadlessDisplay.h"
#include "platform/net/CurlTransport.h"

namespace pallad::platform {

// The real backend's services, installed process-wide on construction.
// GTK must be initialised (a display is needed) before.
class DesktopPlatform {
public:
    DesktopPlatform();
    ~DesktopPlatform();

    // Connects GTK to the display, first starting `headless` when it is
    // given and no display is set; an error text when there is none. Call
    // once, before making a DesktopPlatform.
    static std::optional<std::string> initializeGtk(HeadlessDisplay* headless = nullptr);

    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    DesktopApplication& application() { return *application_; }
    DesktopViewFactory& views() { return *views_; }
    DesktopAlerts& alerts() { return *alerts_; }
    DesktopStatusBar& statusBar() { return *statusBar_; }
    DesktopMediaCapture& mediaCapture() { return *mediaCapture_; }

private:
    std::shared_ptr<DesktopRunLoop> loop_;
    std::shared_ptr<ThreadPool> background_;
    std::shared_ptr<DesktopViewFactory> views_;
    std::shared_ptr<DesktopStatusBar> statusBar_;
    std::shared_ptr<DesktopApplication> application_;
    std::shared_ptr<DesktopAlerts> alerts_;
    std::shared_ptr<DesktopPhotoLibrary> photoLibrary_;
    std::shared_ptr<DesktopNetworkMonitor> network_;
    std::shared_ptr<DesktopBus> sessionBus_;
    std::shared_ptr<DesktopLauncherBadge> launcherBadge_;
    std::shared_ptr<DesktopHaptics> haptics_;
    std::shared_ptr<DesktopMediaCapture> mediaCapture_;
    std::shared_ptr<DesktopLocation> location_;
    std::shared_ptr<oidc::OidcSignInService> signIn_;
    std::shared_ptr<push::LocalPushClient> push_;
    std::shared_ptr<DesktopNotifications> notifications_;
    std::shared_ptr<CurlTransport> http_;
};

}  // namespace pallad::platform

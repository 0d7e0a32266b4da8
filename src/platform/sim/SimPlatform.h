#pragma once

#include <memory>

#include "platform/Platform.h"
#include "platform/common/ThreadPool.h"
#include "platform/net/CurlTransport.h"
#include "platform/sim/SimAlerts.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimFeedback.h"
#include "platform/sim/SimMediaCapture.h"
#include "platform/sim/SimNetworkMonitor.h"
#include "platform/sim/SimPhotoLibrary.h"
#include "platform/sim/SimPush.h"
#include "platform/sim/SimSignIn.h"
#include "platform/sim/SimRunLoop.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimViewFactory.h"

namespace pallad::platform {

// The simulated backend's services, installed process-wide on construction.
// The run loop waits for the background pool and for running HTTP transfers
// when it runs to idle, so a test that calls runUntilIdle() sees background
// work, transfers and their results complete.
class SimPlatform {
public:
    explicit SimPlatform(std::size_t backgroundThreads = 2);
    ~SimPlatform();

    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    SimRunLoop& loop() { return *loop_; }
    ThreadPool& background() { return *background_; }
    SimViewFactory& views() { return *views_; }
    SimApplication& application() { return *application_; }
    SimAlerts& alerts() { return *alerts_; }
    SimPhotoLibrary& photoLibrary() { return *photoLibrary_; }
    SimNetworkMonitor& network() { return *network_; }
    SimLauncherBadge& launcherBadge() { return *launcherBadge_; }
    SimHaptics& haptics() { return *haptics_; }
    SimStatusBar& statusBar() { return *statusBar_; }
    SimMediaCapture& mediaCapture() { return *mediaCapture_; }
    SimLocation& location() { return *location_; }
    SimSignInService& signIn() { return *signIn_; }
    SimPushClient& push() { return *push_; }
    SimNotificationPresenter& notifications() { return *notifications_; }

    std::size_t runUntilIdle() { return loop_->runUntilIdle(); }

private:
    std::shared_ptr<SimRunLoop> loop_;
    std::shared_ptr<ThreadPool> background_;
    std::shared_ptr<SimViewFactory> views_;
    std::shared_ptr<SimApplication> application_;
    std::shared_ptr<SimAlerts> alerts_;
    std::shared_ptr<SimPhotoLibrary> photoLibrary_;
    std::shared_ptr<SimNetworkMonitor> network_;
    std::shared_ptr<SimLauncherBadge> launcherBadge_;
    std::shared_ptr<SimHaptics> haptics_;
    std::shared_ptr<SimStatusBar> statusBar_;
    std::shared_ptr<SimMediaCapture> mediaCapture_;
    std::shared_ptr<SimLocation> location_;
    std::shared_ptr<SimSignInService> signIn_;
    std::shared_ptr<SimPushClient> push_;
    std::shared_ptr<SimNotificationPresenter> notifications_;
    // The real HTTP client: the simulated backend talks to real servers on
    // loopback.
    std::shared_ptr<CurlTransport> http_;
};

}  // namespace pallad::platform

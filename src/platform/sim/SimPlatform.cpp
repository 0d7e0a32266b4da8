#include "platform/sim/SimPlatform.h"

namespace pallad::platform {

SimPlatform::SimPlatform(std::size_t backgroundThreads)
    : loop_(std::make_shared<SimRunLoop>()),
      background_(std::make_shared<ThreadPool>(backgroundThreads)),
      views_(std::make_shared<SimViewFactory>()),
      application_(std::make_shared<SimApplication>()),
      alerts_(std::make_shared<SimAlerts>()),
      photoLibrary_(std::make_shared<SimPhotoLibrary>()),
      network_(std::make_shared<SimNetworkMonitor>()),
      launcherBadge_(std::make_shared<SimLauncherBadge>()),
      haptics_(std::make_shared<SimHaptics>()),
      statusBar_(std::make_shared<SimStatusBar>()),
      mediaCapture_(std::make_shared<SimMediaCapture>()),
      location_(std::make_shared<SimLocation>()),
      signIn_(std::make_shared<SimSignInService>()),
      push_(std::make_shared<SimPushClient>()),
      notifications_(std::make_shared<SimNotificationPresenter>()),
      http_(std::make_shared<CurlTransport>()) {
    // Settled once the pool is idle and no transfer of the installed
    // transport (a test may install its own) is still running.
    loop_->setSettledCheck([pool = background_.get()] {
        const HttpTransport* http = httpIfInstalled();
        return pool->outstanding() == 0 && (!http || http->runningTransfers() == 0);
    });
    install({loop_, loop_, loop_, background_, views_, application_, alerts_, http_, photoLibrary_, network_,
             launcherBadge_, haptics_, statusBar_, mediaCapture_, location_, signIn_, push_,
             notifications_});
}

SimPlatform::~SimPlatform() {
    // Let background work finish against live services before they go away;
    // a stream still open keeps no loop busy, so the transfer thread ends
    // before the background work it may have queued is finished.
    loop_->runUntilIdle();
    http_->stop();
    background_->finish();
    install({});
}

}  // namespace pallad::platform

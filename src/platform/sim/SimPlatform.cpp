#include "platform/sim/SimPlatform.h"

namespace pallad::platform {

SimPlatform::SimPlatform(std::size_t backgroundThreads)
    : loop_(std::make_shared<SimRunLoop>()),
      background_(std::make_shared<ThreadPool>(backgroundThreads)),
      views_(std::make_shared<SimViewFactory>()),
      application_(std::make_shared<SimApplication>()),
      alerts_(std::make_shared<SimAlerts>()),
      photoLibrary_(std::make_shared<SimPhotoLibrary>()) {
    loop_->setSettledCheck([pool = background_.get()] { return pool->outstanding() == 0; });
    // No HTTP transport: a test installs one when it needs it.
    install({loop_, loop_, loop_, background_, views_, application_, alerts_, nullptr, photoLibrary_});
}

SimPlatform::~SimPlatform() {
    // Let background work finish against live services before they go away.
    loop_->runUntilIdle();
    install({});
}

}  // namespace pallad::platform

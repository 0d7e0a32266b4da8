#include "platform/gtk/DesktopPlatform.h"

#include <algorithm>
#include <thread>

#include "platform/Platform.h"

namespace pallad::platform {

DesktopPlatform::DesktopPlatform()
    : loop_(std::make_shared<DesktopRunLoop>()),
      background_(std::make_shared<ThreadPool>(std::max(2u, std::thread::hardware_concurrency()))),
      views_(std::make_shared<DesktopViewFactory>()),
      application_(std::make_shared<DesktopApplication>()) {
    install({loop_, loop_, loop_, background_, views_, application_});
}

DesktopPlatform::~DesktopPlatform() { install({}); }

}  // namespace pallad::platform

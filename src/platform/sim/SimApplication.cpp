/*
 * Plays the part of the operating system's application object. Calls from the program are recorded
 * in public fields, while raise() and openURL() pass outside events to the handlers the program
 * has set, or drop them when none is set.
 */
#include "platform/sim/SimApplication.h"
#include "platform/Platform.h"

namespace pallad::platform {

std::optional<std::string> SimApplication::vendorIdentifier(const std::string& appIdentifier) const {
    auto found = vendorIdentifiers.find(appIdentifier);
    if (found == vendorIdentifiers.end()) return std::nullopt;
    return found->second;
}

int SimApplication::run(std::function<void()> didFinishLaunching) {
    didFinishLaunching();
    // The status is 0 unless it was set by the end of launching: terminate(3) inside the callback
    // makes this return 3.
    return exitStatus.value_or(0);
}

std::shared_ptr<Window> SimApplication::createWindow(Rect bounds) {
    windows.push_back(std::make_shared<SimWindow>(bounds));
    return windows.back();
}

void SimApplication::raise(ApplicationEvent event) {
    if (eventHandler_) eventHandler_(event);
}

void SimApplication::openURL(const OpenURLRequest& request) {
    if (openURLHandler_) openURLHandler_(request);
}

void SimApplication::openExternalURL(const std::string& url, std::function<void(bool)> completion) {
    openedExternally.push_back(url);
    if (!completion) return;
    // The outcome is captured now, so changing externalOpensSucceed before the queue runs does not
    // alter this answer.
    mainQueue().post("SimApplication external open answer",
                     [completion = std::move(completion), opened = externalOpensSucceed] { completion(opened); });
}

}  // namespace pallad::platform

#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/sim/SimView.h"

namespace pallad::platform {

class SimWindow final : public Window {
public:
    explicit SimWindow(Rect bounds) : bounds_(bounds) {}
    Rect bounds() const override { return bounds_; }
    void setContentView(const std::shared_ptr<View>& view) override { contentView = view; }
    void show() override { shown = true; }

    std::shared_ptr<View> contentView;
    bool shown = false;

private:
    Rect bounds_;
};

// The application on the simulated backend: run() launches and returns at
// once (the test drives the run loop); events are raised by the test.
class SimApplication final : public Application {
public:
    int run(std::function<void()> didFinishLaunching) override;
    void terminate(int status) override { exitStatus = status; }
    Rect mainScreenBounds() const override { return {0, 0, 390, 844}; }
    std::shared_ptr<Window> createWindow(Rect bounds) override;
    void showFatalError(const std::string& message) override { fatalErrors.push_back(message); }
    DeviceDescription device() const override { return deviceDescription; }
    std::optional<std::string> vendorIdentifier(const std::string& appIdentifier) const override;
    void releaseMemory() override { ++memoryReleases; }
    // Recorded; the completion learns `externalOpensSucceed`.
    void openExternalURL(const std::string& url, std::function<void(bool)> completion) override;
    void setNetworkActivityIndicatorVisible(bool visible) override { networkActivityIndicatorVisible = visible; }
    bool isActive() const override { return active; }
    void setEventHandler(std::function<void(ApplicationEvent)> handler) override { eventHandler_ = std::move(handler); }
    void setOpenURLHandler(std::function<void(const OpenURLRequest&)> handler) override {
        openURLHandler_ = std::move(handler);
    }

    // What the outside world would do.
    void raise(ApplicationEvent event);
    void openURL(const OpenURLRequest& request);

    std::optional<int> exitStatus;
    // The user is using the application (its window is the active one).
    bool active = true;
    std::vector<std::string> fatalErrors;
    int memoryReleases = 0;
    DeviceDescription deviceDescription{"Pallad", "Simulated Device", "Simulated OS", "17.0", true, 2};
    // The machine's identifier per application; none for the others.
    std::map<std::string, std::string> vendorIdentifiers;
    std::vector<std::string> openedExternally;
    bool externalOpensSucceed = true;
    std::vector<std::shared_ptr<SimWindow>> windows;
    std::atomic<bool> networkActivityIndicatorVisible{false};

private:
    std::function<void(ApplicationEvent)> eventHandler_;
    std::function<void(const OpenURLRequest&)> openURLHandler_;
};

}  // namespace pallad::platform

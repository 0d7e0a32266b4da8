#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Application.h"

typedef struct _GMainLoop GMainLoop;
typedef struct _GtkWidget GtkWidget;

namespace pallad::platform {

class DesktopStatusBar;
class DesktopWindow;

// The application on the desktop: GLib's main loop, one GTK window whose
// focus and visibility become the lifecycle events. With a strip, the
// window's title bar is the strip.
class DesktopApplication final : public Application {
public:
    explicit DesktopApplication(std::shared_ptr<DesktopStatusBar> strip = nullptr);
    ~DesktopApplication() override;

    int run(std::function<void()> didFinishLaunching) override;
    void terminate(int status) override;
    Rect mainScreenBounds() const override { return {0, 0, 480, 800}; }
    DeviceDescription device() const override;
    std::optional<std::string> vendorIdentifier(const std::string& appIdentifier) const override;
    std::shared_ptr<Window> createWindow(Rect bounds) override;
    void showFatalError(const std::string& message) override;
    void releaseMemory() override;
    void openExternalURL(const std::string& url, std::function<void(bool)> completion) override;
    // The window's pointer turns into the busy one.
    void setNetworkActivityIndicatorVisible(bool visible) override;
    bool isActive() const override;
    void setEventHandler(std::function<void(ApplicationEvent)> handler) override { eventHandler_ = std::move(handler); }
    void setOpenURLHandler(std::function<void(const OpenURLRequest&)> handler) override {
        openURLHandler_ = std::move(handler);
    }

    void raise(ApplicationEvent event);
    void openURL(const OpenURLRequest& request);

    // The window made by createWindow(), if any.
    GtkWidget* windowWidget() const;

private:
    GMainLoop* loop_;
    int status_ = 0;
    bool terminated_ = false;
    std::atomic<bool> networkBusy_{false};
    std::shared_ptr<DesktopStatusBar> strip_;
    std::shared_ptr<DesktopWindow> window_;
    std::function<void(ApplicationEvent)> eventHandler_;
    std::function<void(const OpenURLRequest&)> openURLHandler_;
};

}  // namespace pallad::platform

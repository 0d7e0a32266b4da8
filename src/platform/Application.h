#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/View.h"

namespace pallad::platform {

enum class ApplicationEvent {
    WillResignActive,
    DidEnterBackground,
    WillEnterForeground,
    DidBecomeActive,
    WillTerminate,
    MemoryWarning,
};

// A request from outside to open a URL in the application (a deep link).
struct OpenURLRequest {
    std::string url;
    std::optional<std::string> sourceApplication;
};

// What the machine says of itself.
struct DeviceDescription {
    // "unknown" where the machine does not say.
    std::string manufacturer = "unknown";
    std::string model = "unknown";
    // The operating system's name and version.
    std::string platform;
    std::string systemVersion;
    // A virtual machine, an emulator or a container.
    bool isVirtual = false;
    // Device pixels per layout pixel of the main screen.
    double screenScale = 1;
};

// The application's only window.
class Window {
public:
    virtual ~Window() = default;
    virtual Rect bounds() const = 0;
    virtual void setContentView(const std::shared_ptr<View>& view) = 0;
    virtual void show() = 0;
};

// The application object: its loop, window, lifecycle and end.
class Application {
public:
    virtual ~Application() = default;

    // Runs the application loop: `didFinishLaunching` runs first on the main
    // thread; returns the exit status given to terminate().
    virtual int run(std::function<void()> didFinishLaunching) = 0;
    // Ends the loop with `status`.
    virtual void terminate(int status) = 0;

    virtual Rect mainScreenBounds() const = 0;
    virtual DeviceDescription device() const = 0;
    // This machine's identifier for the application `appIdentifier`, in the
    // standard textual UUID form: stable for the pair, different for another
    // application, never the machine's own identifier. Nothing when the
    // machine has no identity to derive one from.
    virtual std::optional<std::string> vendorIdentifier(const std::string& appIdentifier) const = 0;
    virtual std::shared_ptr<Window> createWindow(Rect bounds) = 0;

    // Shows a message that stops the application (a configuration error).
    virtual void showFatalError(const std::string& message) = 0;
    // Gives back memory the application can do without.
    virtual void releaseMemory() = 0;
    // Hands `url` to the system, to be opened by whatever application
    // handles it; returns at once. `completion`, when given, learns on the
    // main thread whether some application took it.
    virtual void openExternalURL(const std::string& url, std::function<void(bool opened)> completion) = 0;
    // Shows or hides the hint that the application is using the network.
    // Callable from any thread; calls take effect in their order.
    virtual void setNetworkActivityIndicatorVisible(bool visible) = 0;

    // Whether the user is using the application now: its window is the
    // active one. Main thread only.
    virtual bool isActive() const = 0;

    // Lifecycle events and open-URL requests, delivered on the main thread.
    virtual void setEventHandler(std::function<void(ApplicationEvent)> handler) = 0;
    virtual void setOpenURLHandler(std::function<void(const OpenURLRequest&)> handler) = 0;
};

}  // namespace pallad::platform

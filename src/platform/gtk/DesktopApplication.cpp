/*
 * Runs GLib's main loop and turns what happens to its GTK window into application events. run()
 * calls the launch function first and then blocks in the loop until terminate() quits it; focus
 * changes and a close request reach the registered handler through raise(). The window and the
 * application refer to each other, and both put content into the same strip when there is one.
 * Device facts, external links and the busy pointer are handled beside that.
 */
#include "platform/gtk/DesktopApplication.h"

#include <gtk/gtk.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "base/CBoundary.h"
#include "base/Log.h"
#include "base/URL.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopDeviceFacts.h"
#include "platform/gtk/DesktopStatusBar.h"
#include "platform/gtk/DesktopViews.h"
#include "platform/gtk/GlibHandles.h"

namespace pallad::platform {

// Wraps the GTK window. It keeps a plain reference to the application and a plain pointer to the
// strip, so both have to outlive it.
class DesktopWindow final : public Window {
public:
    DesktopWindow(DesktopApplication& application, Rect bounds, DesktopStatusBar* strip)
        : application_(application), bounds_(bounds), strip_(strip) {
        widget_ = gtk_window_new();
        // GTK keeps its own reference to a toplevel window and drops it on destruction. This extra
        // one keeps widget_ valid until the destructor has finished with it.
        g_object_ref_sink(widget_);
        if (const char* name = g_get_application_name()) gtk_window_set_title(GTK_WINDOW(widget_), name);
        if (strip_) strip_->attach(GTK_WINDOW(widget_));
        gtk_window_set_default_size(GTK_WINDOW(widget_), static_cast<int>(bounds.width), static_cast<int>(bounds.height));
        // Focus and visibility are the desktop's active/background states.
        g_signal_connect(widget_, "notify::is-active",
                         G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer self) noexcept {
                             // Activity belongs to this one window, so an alert's window taking
                             // the focus also counts as resigning.
                             guardCallback("window activation", [window, self] {
                                 static_cast<DesktopWindow*>(self)->application_.raise(
                                     gtk_window_is_active(window) ? ApplicationEvent::DidBecomeActive
                                                                  : ApplicationEvent::WillResignActive);
                             });
                         }),
                         this);
        g_signal_connect(widget_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) noexcept -> gboolean {
                             auto& app = static_cast<DesktopWindow*>(self)->application_;
                             // The application ends even when a listener fails.
                             guardCallback("window close", [&app] { app.raise(ApplicationEvent::WillTerminate); });
                             app.terminate(0);
                             // TRUE keeps GTK from destroying the window by itself; the destructor
                             // does that later.
                             return TRUE;
                         }),
                         this);
    }

    ~DesktopWindow() override {
        // Disconnected first, since destroying an active window may change "is-active" and would
        // call back into an object that is being torn down.
        g_signal_handlers_disconnect_by_data(widget_, this);
        gtk_window_destroy(GTK_WINDOW(widget_));
        g_object_unref(widget_);
    }

    Rect bounds() const override { return bounds_; }

    void setContentView(const std::shared_ptr<View>& view) override {
        content_ = view;
        GtkWidget* content = view ? DesktopViewNode::of(*view).widget() : nullptr;
        if (strip_) strip_->setContent(content);
        else gtk_window_set_child(GTK_WINDOW(widget_), content);
    }

    void show() override { gtk_window_present(GTK_WINDOW(widget_)); }

    GtkWidget* widget() const { return widget_; }

private:
    DesktopApplication& application_;
    Rect bounds_;
    DesktopStatusBar* strip_;
    GtkWidget* widget_;
    std::shared_ptr<View> content_;
};

DesktopApplication::DesktopApplication(std::shared_ptr<DesktopStatusBar> strip)
    : loop_(g_main_loop_new(nullptr, FALSE)), strip_(std::move(strip)) {}

DesktopApplication::~DesktopApplication() {
    window_.reset();
    g_main_loop_unref(loop_);
}

int DesktopApplication::run(std::function<void()> didFinishLaunching) {
    didFinishLaunching();
    // Quitting a loop that is not yet running has no effect, so an early end is remembered in
    // terminated_. If launching calls terminate(3), the loop is skipped and 3 is returned.
    if (!terminated_) g_main_loop_run(loop_);
    return status_;
}

void DesktopApplication::terminate(int status) {
    status_ = status;
    terminated_ = true;
    g_main_loop_quit(loop_);
}

std::shared_ptr<Window> DesktopApplication::createWindow(Rect bounds) {
    window_ = std::make_shared<DesktopWindow>(*this, bounds, strip_.get());
    return window_;
}

GtkWidget* DesktopApplication::windowWidget() const { return window_ ? window_->widget() : nullptr; }

bool DesktopApplication::isActive() const {
    GtkWidget* window = windowWidget();
    return window && gtk_window_is_active(GTK_WINDOW(window));
}

void DesktopApplication::showFatalError(const std::string& message) {
    // The message is in the log already; on screen it stands alone in the
    // window until the application ends.
    if (!gdk_display_get_default()) return;
    if (!window_) createWindow(mainScreenBounds());
    GtkWidget* label = gtk_label_new(message.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // This bypasses setContentView(), so the window still holds the earlier view although the
    // label has taken its place.
    if (strip_) strip_->setContent(label);
    else gtk_window_set_child(GTK_WINDOW(window_->widget()), label);
    window_->show();
}

DeviceDescription DesktopApplication::device() const {
    // The machine's files do not change while the application runs.
    static const DeviceDescription facts = readDeviceFacts("/");
    // The cached facts are copied, because the scale can change while the application runs and is
    // asked for afresh each time. Without a display or a monitor the scale from the facts stays.
    DeviceDescription description = facts;
    if (GdkDisplay* display = gdk_display_get_default()) {
        GListModel* monitors = gdk_display_get_monitors(display);
        const GObjectRef<GdkMonitor> monitor(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0)));
        if (monitor) description.screenScale = gdk_monitor_get_scale_factor(monitor.get());
    }
    return description;
}

std::optional<std::string> DesktopApplication::vendorIdentifier(const std::string& appIdentifier) const {
    const auto machineId = readMachineId("/");
    if (!machineId) return std::nullopt;
    return vendorIdentifierFor(*machineId, appIdentifier);
}

// Gives unused heap pages back to the system; 0 asks for no spare room to be kept at the top.
void DesktopApplication::releaseMemory() { malloc_trim(0); }

void DesktopApplication::setNetworkActivityIndicatorVisible(bool visible) {
    // The task reads this flag when it runs, not the value its own call was given: after true and
    // false in quick succession, both tasks may see false and set the default pointer. The flag is
    // atomic, so a call from another thread does not race with that read.
    networkBusy_ = visible;
    // GTK is touched on the main thread only; the latest wish wins.
    mainQueue().post("network-activity.indicator", [this] {
        if (GtkWidget* window = windowWidget()) gtk_widget_set_cursor_from_name(window, networkBusy_ ? "progress" : nullptr);
    });
}

void DesktopApplication::openExternalURL(const std::string& url, std::function<void(bool)> completion) {
    struct Opening {
        std::string url;
        std::function<void(bool)> completion;
    };
    log("Opening {} with the desktop's default handler", urlForLog(url));
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) noexcept {
            // The request was allocated to carry the URL and the completion across the
            // asynchronous call. Taking ownership first frees it on every path out of this
            // callback.
            const std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
            GError* failure = nullptr;
            const bool opened = g_app_info_launch_default_for_uri_finish(result, &failure);
            const GErrorHolder error(failure);
            guardCallback("external URL answer", [&] {
                if (!opened) log("Could not open {}: {}", urlForLog(opening->url), error ? error->message : "no handler");
                if (opening->completion) opening->completion(opened);
            });
        },
        new Opening{url, std::move(completion)});
}

void DesktopApplication::raise(ApplicationEvent event) {
    if (eventHandler_) eventHandler_(event);
}

void DesktopApplication::openURL(const OpenURLRequest& request) {
    if (openURLHandler_) openURLHandler_(request);
}

}  // namespace pallad::platform

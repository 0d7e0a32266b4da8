/*
 * Shows a web page under a bar with a button and the page's host, either where the view is added
 * or in a window that present() makes. The web view reports its navigations here, which refreshes
 * the host and passes the first outcome to the load handler. The button and the window's close
 * request both end in done(), which takes the view down before it calls the done handler.
 */
#include "platform/gtk/DesktopSystemBrowserView.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include "base/CBoundary.h"
#include "base/URL.h"
#include "platform/gtk/DesktopWebView.h"

namespace pallad::platform {
namespace {

std::string cssColor(std::optional<Color> color) {
    return color ? fmt::format("#{:02x}{:02x}{:02x}", color->red, color->green, color->blue) : "";
}

}  // namespace

DesktopSystemBrowserView::DesktopSystemBrowserView()
    : DesktopViewOf<SystemBrowserView>(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      web_(std::make_shared<DesktopWebView>(nullptr, DesktopWebView::Role::Browser)),  // a private session
      bar_(gtk_center_box_new()),
      doneButton_(gtk_button_new_with_label("Done")),
      hostLabel_(gtk_label_new("")) {
    gtk_widget_add_css_class(bar_, "toolbar");
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(bar_), doneButton_);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(bar_), hostLabel_);
    gtk_label_set_ellipsize(GTK_LABEL(hostLabel_), PANGO_ELLIPSIZE_END);
    g_signal_connect_swapped(doneButton_, "clicked", G_CALLBACK(+[](DesktopSystemBrowserView* self) noexcept {
                                 guardCallback("system browser done", [self] { self->done(); });
                             }),
                             this);
    // The page's widget goes straight into the box and not through addSubview(), whose layout
    // works on overlays. The expand flags therefore have to be set by hand, so that the page takes
    // the height the bar leaves.
    gtk_box_append(GTK_BOX(widget()), bar_);
    GtkWidget* page = web_->widget();
    gtk_widget_set_vexpand(page, TRUE);
    gtk_widget_set_hexpand(page, TRUE);
    gtk_box_append(GTK_BOX(widget()), page);
    web_->setNavigationDelegate(this);
}

// The button's handler and the web view's delegate are bare pointers to this object. The web view
// is shared through webView() and can outlive it, so both are cut before the window goes.
DesktopSystemBrowserView::~DesktopSystemBrowserView() {
    g_signal_handlers_disconnect_by_data(doneButton_, this);
    web_->setNavigationDelegate(nullptr);
    dismiss(false);
}

void DesktopSystemBrowserView::load(const std::string& url, bool /*readerMode: the desktop's web view has none*/) {
    showHostOf(url);
    web_->loadRequest({url, 60});
}

void DesktopSystemBrowserView::showHostOf(const std::string& url) {
    const auto parsed = URL::parse(url);
    gtk_label_set_text(GTK_LABEL(hostLabel_), parsed ? parsed->host().c_str() : "");
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), parsed ? parsed->host().c_str() : "");
}

void DesktopSystemBrowserView::setTints(std::optional<Color> controls, std::optional<Color> bar) {
    setStyleProperty(doneButton_, "color", cssColor(controls));
    setStyleProperty(bar_, "background", cssColor(bar));
}

// A second call while the window is up does nothing. The title comes from the label because load()
// may have run before there was a window to name.
void DesktopSystemBrowserView::present(bool) {
    if (window_) return;
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 480, 800);
    gtk_window_set_title(GTK_WINDOW(window_), gtk_label_get_text(GTK_LABEL(hostLabel_)));
    gtk_window_set_child(GTK_WINDOW(window_), widget());
    // Closing the window is the user being done, as the button is.
    g_signal_connect_swapped(window_, "close-request",
                             G_CALLBACK(+[](DesktopSystemBrowserView* self) noexcept -> gboolean {
                                 guardCallback("system browser window close", [self] { self->done(); });
                                 // TRUE keeps GTK from closing the window itself: done() has
                                 // already destroyed it through dismiss().
                                 return TRUE;
                             }),
                             this);
    gtk_window_present(GTK_WINDOW(window_));
}

void DesktopSystemBrowserView::dismiss(bool) {
    if (!window_) return;
    // Clearing window_ first makes a repeated call return early. The child is taken out before the
    // window is destroyed, so the widget stays whole and can be presented again.
    GtkWidget* window = std::exchange(window_, nullptr);
    g_signal_handlers_disconnect_by_data(window, this);
    gtk_window_set_child(GTK_WINDOW(window), nullptr);
    gtk_window_destroy(GTK_WINDOW(window));
}

void DesktopSystemBrowserView::done() {
    dismiss(false);
    removeFromSuperview();
    if (doneHandler_) {
        auto handler = doneHandler_;
        handler();
    }
}

void DesktopSystemBrowserView::initialLoadEnded(bool loaded) {
    // The flag is not reset by load(), so the handler hears of the first page's end and not of
    // later navigations.
    if (initialLoadReported_) return;
    initialLoadReported_ = true;
    if (loadHandler_) loadHandler_(loaded);
}

void DesktopSystemBrowserView::webViewDidFinishNavigation(WebView& webView) {
    // A redirect may have led to another host than the one load() showed.
    if (const auto url = webView.url()) showHostOf(*url);
    initialLoadEnded(true);
}

void DesktopSystemBrowserView::webViewDidFailNavigation(WebView&, const NavigationError&) { initialLoadEnded(false); }

}  // namespace pallad::platform

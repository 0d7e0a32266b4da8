/*
 * Shows a request as a window of its own with a message, an optional text entry and a row of
 * buttons, and reports the outcome through the completion. An automatic answer, when there is one,
 * takes the place of the window. Otherwise a state object on the heap is the data of the window's
 * signal handlers: a button click or a close request ends in its finish(), which destroys the
 * window, and the window's destruction frees the state.
 */
#include "platform/gtk/DesktopAlerts.h"

#include <gtk/gtk.h>

#include <memory>

#include "base/CBoundary.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopApplication.h"

namespace pallad::platform {
namespace {

// Nothing in C++ owns this object: the window's "destroy" handler deletes it. The entry stays null
// for a request without a text field, and the answer's text is then empty.
struct OpenAlert {
    std::function<void(AlertAnswer)> completion;
    GtkWidget* window = nullptr;
    GtkWidget* entry = nullptr;
    bool answered = false;

    // The order matters: the entry's text is copied and the completion moved to a local before the
    // window goes, because destroying it can delete this object. After that only locals are used,
    // so the completion may present another alert.
    void finish(std::size_t button) {
        if (answered) return;
        answered = true;
        AlertAnswer answer{button, entry ? gtk_editable_get_text(GTK_EDITABLE(entry)) : ""};
        auto done = std::move(completion);
        gtk_window_destroy(GTK_WINDOW(window));
        done(std::move(answer));
    }
};

}  // namespace

void DesktopAlerts::present(const AlertRequest& request, std::function<void(AlertAnswer)> completion) {
    if (automatic_) {
        if (auto answer = automatic_(request)) {
            // Answered on a later turn, as a person would: the web view does
            // not expect an answer while it is still asking.
            mainQueue().post("automatic alert answer",
                             [completion = std::move(completion), answer = std::move(*answer)]() mutable {
                                 completion(std::move(answer));
                             });
            return;
        }
    }
    auto* alert = new OpenAlert{std::move(completion)};
    alert->window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(alert->window), request.title.c_str());
    gtk_window_set_modal(GTK_WINDOW(alert->window), TRUE);
    // The cast fails for another kind of application, and the widget is null before a window
    // exists; the alert then stands alone.
    if (auto* desktop = dynamic_cast<DesktopApplication*>(&application()); desktop && desktop->windowWidget()) {
        gtk_window_set_transient_for(GTK_WINDOW(alert->window), GTK_WINDOW(desktop->windowWidget()));
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(box, 16);
    gtk_widget_set_margin_bottom(box, 16);
    gtk_widget_set_margin_start(box, 16);
    gtk_widget_set_margin_end(box, 16);
    GtkWidget* message = gtk_label_new(request.message.c_str());
    gtk_label_set_wrap(GTK_LABEL(message), TRUE);
    gtk_box_append(GTK_BOX(box), message);
    if (request.textField) {
        alert->entry = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(alert->entry), request.textField->c_str());
        gtk_box_append(GTK_BOX(box), alert->entry);
    }
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    // With no button marked as cancel, closing reports 0; with several, the last one counts. For
    // "OK" followed by a cancelling "Later" it becomes 1.
    std::size_t cancelIndex = 0;
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        GtkWidget* button = gtk_button_new_with_label(request.buttons[i].label.c_str());
        if (request.buttons[i].cancel) cancelIndex = i;
        // The index travels as a pointer-sized integer, not as an address. Button 0 is stored as
        // null, which reads back as 0.
        g_object_set_data(G_OBJECT(button), "pallad-index", GSIZE_TO_POINTER(i));
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer data) noexcept {
                             guardCallback("alert button", [b, data] {
                                 static_cast<OpenAlert*>(data)->finish(
                                     GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(b), "pallad-index")));
                             });
                         }),
                         alert);
        gtk_box_append(GTK_BOX(buttons), button);
    }
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(GTK_WINDOW(alert->window), box);
    // Closing the alert's window is its cancel button; the state goes with it.
    g_object_set_data(G_OBJECT(alert->window), "pallad-cancel", GSIZE_TO_POINTER(cancelIndex));
    g_signal_connect(alert->window, "close-request", G_CALLBACK(+[](GtkWindow* w, gpointer data) noexcept -> gboolean {
                         guardCallback("alert close", [w, data] {
                             static_cast<OpenAlert*>(data)->finish(
                                 GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(w), "pallad-cancel")));
                         });
                         return TRUE;  // finish() destroys the window itself
                     }),
                     alert);
    g_signal_connect(alert->window, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer data) noexcept { delete static_cast<OpenAlert*>(data); }),
                     alert);
    gtk_window_present(GTK_WINDOW(alert->window));
}

}  // namespace pallad::platform

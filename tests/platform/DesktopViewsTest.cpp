#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "platform/gtk/DesktopViews.h"

namespace pallad::platform {
namespace {

// Fades `view` to `alpha` at once and turns GLib's loop until it is done.
void fadeTo(View& view, double alpha) {
    bool done = false;
    view.animateAlpha(alpha, 0, [&] { done = true; });
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

TEST(DesktopViews, OnlyAVisibleViewTakesClicksHoweverItsAlphaWasSet) {
    DesktopViewFactory factory;
    auto view = factory.createView({0, 0, 10, 10});
    GtkWidget* widget = DesktopViewNode::of(*view).widget();

    view->setAlpha(0);
    EXPECT_FALSE(gtk_widget_get_can_target(widget));
    fadeTo(*view, 0.8);
    EXPECT_DOUBLE_EQ(view->alpha(), 0.8);
    EXPECT_TRUE(gtk_widget_get_can_target(widget));
    fadeTo(*view, 0);
    EXPECT_FALSE(gtk_widget_get_can_target(widget));
    view->setAlpha(1);
    EXPECT_TRUE(gtk_widget_get_can_target(widget));
}

}  // namespace
}  // namespace pallad::platform

#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <vector>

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

TEST(DesktopViews, AChildSitsAtItsFrameUnlessItFillsItsSuperview) {
    DesktopViewFactory factory;
    auto parent = factory.createView({0, 0, 300, 200});
    auto child = factory.createView({10.4, 20.6, 50, 30});
    GtkWidget* widget = DesktopViewNode::of(*child).widget();
    parent->addSubview(factory.createView({}));
    parent->addSubview(child);

    const auto placement = [widget] {
        int width = 0;
        int height = 0;
        gtk_widget_get_size_request(widget, &width, &height);
        return std::vector<int>{gtk_widget_get_margin_start(widget), gtk_widget_get_margin_top(widget), width, height,
                                gtk_widget_get_halign(widget), gtk_widget_get_valign(widget)};
    };
    EXPECT_EQ(placement(), (std::vector<int>{10, 21, 50, 30, GTK_ALIGN_START, GTK_ALIGN_START}));
    child->setFrame({5, 6, 7, 8});
    EXPECT_EQ(placement(), (std::vector<int>{5, 6, 7, 8, GTK_ALIGN_START, GTK_ALIGN_START}));
    child->setFillsSuperview(true);
    EXPECT_EQ(placement(), (std::vector<int>{0, 0, -1, -1, GTK_ALIGN_FILL, GTK_ALIGN_FILL}));
    EXPECT_TRUE(gtk_widget_get_hexpand(widget));
    child->setFillsSuperview(false);
    EXPECT_EQ(placement(), (std::vector<int>{5, 6, 7, 8, GTK_ALIGN_START, GTK_ALIGN_START}));

    // A view outside the tree is left to whatever holds it.
    auto root = factory.createView({0, 0, 1920, 1080});
    int width = 0;
    int height = 0;
    gtk_widget_get_size_request(DesktopViewNode::of(*root).widget(), &width, &height);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
}

}  // namespace
}  // namespace pallad::platform

/*
 * Checks the GTK views through the widgets behind them. Tests create views from a
 * DesktopViewFactory, change them through the platform interface, then reach the GtkWidget with
 * DesktopViewNode::of and compare its margins, size request, parent, style or sensitivity with
 * what the view was told. Where a result needs GLib's loop, as fades and window layout do, a
 * helper turns it: fadeTo blocks until the animation reports its end, while iterateUntil polls and
 * gives up at a deadline. GTK must be initialised and have a display before these tests run.
 */
#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gtk/DesktopViews.h"
#include "platform/gtk/GlibHandles.h"

namespace pallad::platform {
namespace {

// Fades `view` to `alpha` at once and turns GLib's loop until it is done.
void fadeTo(View& view, double alpha) {
    // Captured by reference, so this must not return before the callback has run; the loop below
    // blocks until then.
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
    // Takes the bottom place, so `child` is placed above another view.
    parent->addSubview(factory.createView({}));
    parent->addSubview(child);

    // Start and top margins, requested width and height, then both alignments: together they tell
    // a framed child from a filling one.
    const auto placement = [widget] {
        int width = 0;
        int height = 0;
        gtk_widget_get_size_request(widget, &width, &height);
        return std::vector<int>{gtk_widget_get_margin_start(widget), gtk_widget_get_margin_top(widget), width, height,
                                gtk_widget_get_halign(widget), gtk_widget_get_valign(widget)};
    };
    // Fractions go to the nearest whole pixel: 10.4 gives 10 and 20.6 gives 21, where truncation
    // would give 20.
    EXPECT_EQ(placement(), (std::vector<int>{10, 21, 50, 30, GTK_ALIGN_START, GTK_ALIGN_START}));
    child->setFrame({5, 6, 7, 8});
    EXPECT_EQ(placement(), (std::vector<int>{5, 6, 7, 8, GTK_ALIGN_START, GTK_ALIGN_START}));
    child->setFillsSuperview(true);
    // A request of -1 is GTK's way of setting no size, so the overlay alone decides how large the
    // child is.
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

TEST(DesktopViews, ViewsAddedAboveOrRemovedLeaveTheOthersInPlace) {
    DesktopViewFactory factory;
    auto root = factory.createView({0, 0, 300, 200});
    auto page = factory.createView({});
    auto launch = factory.createView({});
    auto toast = factory.createView({});
    root->addSubview(page);
    root->addSubview(launch);
    // A web view taken out of the window and put back is blank until its
    // page paints again.
    int reparented = 0;
    // The toast is left out, since its own parent is meant to change.
    for (const auto& view : {page, launch}) {
        g_signal_connect_swapped(DesktopViewNode::of(*view).widget(), "notify::parent",
                                 G_CALLBACK(+[](int* count) { ++*count; }), &reparented);
    }
    root->addSubview(toast);
    toast->removeFromSuperview();
    root->addSubview(toast);
    EXPECT_EQ(reparented, 0);

    launch->removeFromSuperview();
    // The one change is the launch view losing its parent; a second would mean that the page was
    // moved as well.
    EXPECT_EQ(reparented, 1);
    root->sendSubviewToBack(toast);
    GtkWidget* overlay = DesktopViewNode::of(*root).widget();
    // The overlay's main child is drawn below its other children, so the view at the back has to
    // be that one.
    EXPECT_EQ(gtk_overlay_get_child(GTK_OVERLAY(overlay)), DesktopViewNode::of(*toast).widget());
    EXPECT_EQ(gtk_widget_get_parent(DesktopViewNode::of(*page).widget()), overlay);
    EXPECT_EQ(gtk_widget_get_parent(DesktopViewNode::of(*launch).widget()), nullptr);
    // The handlers write to `reparented`, which goes out of scope before the views, and tearing
    // those down can change parents again.
    for (const auto& view : {page, launch}) g_signal_handlers_disconnect_by_data(DesktopViewNode::of(*view).widget(), &reparented);
}

TEST(DesktopViews, AViewHeldElsewhereOutlivesItsSuperview) {
    DesktopViewFactory factory;
    auto toast = factory.createView({0, 0, 10, 10});
    auto parent = factory.createView({0, 0, 300, 200});
    parent->addSubview(toast);
    toast->setFillsSuperview(true);
    // Drops the test's reference to the parent while `toast` is still its subview and fills it.
    parent.reset();

    EXPECT_EQ(toast->frame(), (Rect{0, 0, 10, 10}));
    // Has to work with the superview already gone, and leave the view ready for the next one.
    toast->removeFromSuperview();
    auto next = factory.createView({0, 0, 300, 200});
    next->addSubview(toast);
    EXPECT_EQ(gtk_widget_get_parent(DesktopViewNode::of(*toast).widget()), DesktopViewNode::of(*next).widget());
}

TEST(DesktopViews, AToastBoxKeepsItsMarginsInProportionWhenItsSuperviewResizes) {
    struct Case {
        Rect frame;
        Size before;
        Size now;
        Rect expected;
    };
    // Each axis shares the change in size between its two margins by their old ratio. In the
    // second case the top margin is 400 and the bottom one 600 - 400 - 100 = 100, so of the 300
    // points added the top takes 4/5, or 240, and y becomes 640.
    const Case cases[] = {
        // Centred stays centred; a box near the bottom keeps near it.
        {{150, 280, 100, 40}, {400, 600}, {800, 300}, {350, 130, 100, 40}},
        {{100, 400, 200, 100}, {400, 600}, {400, 900}, {100, 640, 200, 100}},
        // No margins: the change is shared evenly.
        {{0, 0, 400, 600}, {400, 600}, {500, 500}, {50, -50, 400, 600}},
        {{10, 10, 20, 20}, {40, 40}, {40, 40}, {10, 10, 20, 20}},
    };
    for (const auto& c : cases) EXPECT_EQ(keepMarginsInProportion(c.frame, c.before, c.now), c.expected);
}

// Turns the loop until `done` or two seconds pass.
template <typename Predicate>
bool iterateUntil(Predicate done) {
    // The monotonic clock counts microseconds and ignores changes to the wall clock. The loop
    // below polls without blocking, so the deadline is noticed even when no event arrives.
    const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
}

TEST(DesktopViews, AToastMeasuresItsTextInWholePointsWithinTheRoomItIsGiven) {
    DesktopViewFactory factory;
    auto toast = factory.createToastView({});
    ASSERT_TRUE(toast);
    toast->setText("Saved", {255, 255, 255}, 13);
    const Size word = toast->measureText({300, 300});
    toast->setText("Saved to the documents folder", {255, 255, 255}, 13);
    const Size line = toast->measureText({300, 300});
    const Size wrapped = toast->measureText({80, 300});
    const Size clipped = toast->measureText({80, 20});
    toast->setText("Saved to the documents folder", {255, 255, 255}, 26);
    const Size large = toast->measureText({1000, 300});

    EXPECT_GT(word.width, 0);
    EXPECT_GT(line.width, word.width);
    EXPECT_EQ(line.height, word.height);
    EXPECT_LE(wrapped.width, 80);
    EXPECT_GE(wrapped.height, 3 * line.height);
    EXPECT_EQ(clipped.height, 20);
    // Twice the font size should come close to twice the width; 1.8 leaves room for rounding up
    // and for glyph spacing.
    EXPECT_GT(large.width, line.width * 1.8);
    for (const Size& size : {word, line, wrapped, large}) {
        EXPECT_EQ(size.width, std::ceil(size.width));
        EXPECT_EQ(size.height, std::ceil(size.height));
    }
}

TEST(DesktopViews, AToastSitsAtItsFrameInAShownWindowAndKeepsItsPlaceWhenTheWindowGrows) {
    DesktopViewFactory factory;
    auto root = factory.createView({0, 0, 400, 600});
    root->addSubview(factory.createView({}));
    auto toast = factory.createToastView({});
    toast->setText("Hello", {255, 255, 255}, 13);
    toast->setFrame({150, 500, 100, 40});
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 600);
    gtk_window_set_child(GTK_WINDOW(window), DesktopViewNode::of(*root).widget());
    gtk_window_present(GTK_WINDOW(window));
    GtkWidget* rootWidget = DesktopViewNode::of(*root).widget();
    // Presenting a window only asks for it to be shown, so the toast waits for the layout: its
    // margins are shared out from a superview of this size.
    ASSERT_TRUE(iterateUntil([&] { return gtk_widget_get_height(rootWidget) == 600; }));
    root->addSubview(toast);

    GtkWidget* box = DesktopViewNode::of(*toast).widget();
    const auto placed = [&] {
        graphene_rect_t bounds;
        // While the bounds cannot be computed, the empty Rect matches neither expected place, so
        // polling goes on.
        if (!gtk_widget_compute_bounds(box, rootWidget, &bounds)) return Rect{};
        return Rect{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
    };
    EXPECT_TRUE(iterateUntil([&] { return placed() == Rect{150, 500, 100, 40}; })) << placed().y;
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 900);
    // Left and right margins are both 150, so 400 more width adds 200 to x. The top margin is 500
    // and the bottom 60, so 300 more height adds 300 * 500 / 560, about 267.9, and y lands on 768.
    EXPECT_TRUE(iterateUntil([&] { return placed() == Rect{350, 768, 100, 40}; })) << placed().x << "," << placed().y;
    gtk_window_destroy(GTK_WINDOW(window));
}

// The text colour the widget's style gives it, as the view's colour.
Color textColorOf(GtkWidget* widget) {
    GdkRGBA rgba;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &rgba);
    // GDK's channels run from 0 to 1 in single precision. Rounding brings 0x12, held as about
    // 0.0706, back to 18, where truncation could give 17.
    const auto channel = [](float value) { return static_cast<std::uint8_t>(std::lround(value * 255)); };
    return {channel(rgba.red), channel(rgba.green), channel(rgba.blue)};
}

TEST(DesktopViews, ALabelShowsOneLineLeftAlignedAndCutAtItsEndInItsColour) {
    DesktopViewFactory factory;
    auto label = factory.createLabel({0, 0, 80, 20});
    ASSERT_TRUE(label);
    GtkWidget* widget = DesktopViewNode::of(*label).widget();
    label->setText("www.example.com/a/rather/long/path");
    label->setTextColor({0x12, 0x34, 0x56});

    EXPECT_EQ(label->text(), "www.example.com/a/rather/long/path");
    EXPECT_TRUE(gtk_label_get_single_line_mode(GTK_LABEL(widget)));
    EXPECT_EQ(gtk_label_get_ellipsize(GTK_LABEL(widget)), PANGO_ELLIPSIZE_END);
    EXPECT_EQ(gtk_label_get_xalign(GTK_LABEL(widget)), 0);
    // Ellipsized, it fits in far less than its whole text takes.
    int least = 0;
    int natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &least, &natural, nullptr, nullptr);
    // A label that cannot ellipsize asks for its whole line as its minimum and would push past its
    // frame.
    EXPECT_LT(least, natural / 4);
    EXPECT_EQ(textColorOf(widget), (Color{0x12, 0x34, 0x56}));
}

TEST(DesktopViews, ASpinnerIsShownOnlyWhileItSpinsAndNeverTakesClicks) {
    DesktopViewFactory factory;
    auto spinner = factory.createSpinner({0, 0, 20, 20});
    ASSERT_TRUE(spinner);
    GtkWidget* widget = DesktopViewNode::of(*spinner).widget();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());

    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_TRUE(gtk_spinner_get_spinning(GTK_SPINNER(widget)));
    EXPECT_FALSE(spinner->isHidden());
    // For a plain view this change from 0 to 1 turns clicks on; the spinner has to keep them off.
    spinner->setAlpha(0);
    fadeTo(*spinner, 1);
    EXPECT_FALSE(gtk_widget_get_can_target(widget));

    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
}

TEST(DesktopViews, AToolbarMakesItsItemsIntoButtonsAndSpacesThatAnswerClicks) {
    DesktopViewFactory factory;
    auto toolbar = factory.createToolbar({0, 0, 320, 44});
    ASSERT_TRUE(toolbar);
    GtkWidget* bar = DesktopViewNode::of(*toolbar).widget();
    std::vector<std::string> pressed;
    using Kind = ToolbarItem::Kind;
    toolbar->setItems({
        {Kind::Button, "Back", 0, Color{255, 0, 0}, true, [&] { pressed.push_back("back"); }},
        {Kind::FixedSpace, "", 12.4, {}, true, {}},
        {Kind::Button, "Forward", 0, {}, false, [&] { pressed.push_back("forward"); }},
        {Kind::FlexibleSpace, "", 0, {}, true, {}},
        // Done puts up a bar of its own while its action runs.
        {Kind::DoneButton, "", 0, {}, true, [&] {
             pressed.push_back("done");
             toolbar->setItems({{Kind::DoneButton, "Close", 0, {}, true, [&] { pressed.push_back("close"); }}});
         }},
    });
    EXPECT_TRUE(gtk_widget_has_css_class(bar, "toolbar"));

    std::vector<GtkWidget*> children;
    for (GtkWidget* child = gtk_widget_get_first_child(bar); child; child = gtk_widget_get_next_sibling(child)) {
        children.push_back(child);
    }
    ASSERT_EQ(children.size(), 5u);
    const auto title = [](GtkWidget* widget) -> std::string {
        return GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget)) : "(space)";
    };
    EXPECT_EQ(title(children[0]), "Back");
    EXPECT_EQ(title(children[1]), "(space)");
    EXPECT_EQ(title(children[2]), "Forward");
    EXPECT_EQ(title(children[3]), "(space)");
    EXPECT_EQ(title(children[4]), "Done");
    int width = 0;
    gtk_widget_get_size_request(children[1], &width, nullptr);
    EXPECT_EQ(width, 12);
    EXPECT_TRUE(gtk_widget_get_hexpand(children[3]));
    EXPECT_FALSE(gtk_widget_get_hexpand(children[1]));
    EXPECT_EQ(textColorOf(children[0]), (Color{255, 0, 0}));

    EXPECT_FALSE(gtk_widget_get_sensitive(children[2]));
    toolbar->setItemEnabled(2, true);
    // An index past the last item has to be ignored.
    toolbar->setItemEnabled(99, false);
    EXPECT_TRUE(gtk_widget_get_sensitive(children[2]));
    EXPECT_TRUE(toolbar->items()[2].enabled);

    // Emitting the signal runs the handlers even on an insensitive button, which is why
    // sensitivity is checked separately above.
    g_signal_emit_by_name(children[0], "clicked");
    g_signal_emit_by_name(children[2], "clicked");
    // This action replaces the toolbar's items while it is still running, so the old buttons in
    // `children` must not be used after it.
    g_signal_emit_by_name(children[4], "clicked");
    EXPECT_EQ(pressed, (std::vector<std::string>{"back", "forward", "done"}));
    ASSERT_EQ(toolbar->items().size(), 1u);
    GtkWidget* close = gtk_widget_get_first_child(bar);
    EXPECT_EQ(title(close), "Close");
    EXPECT_EQ(gtk_widget_get_next_sibling(close), nullptr);
    g_signal_emit_by_name(close, "clicked");
    EXPECT_EQ(pressed.back(), "close");
}

}  // namespace
}  // namespace pallad::platform

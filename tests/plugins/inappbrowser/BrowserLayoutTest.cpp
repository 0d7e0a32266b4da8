/*
 * Checks the arithmetic that places the in-app browser's web view, toolbar, address label and
 * spinner. initialLayout makes a BrowserLayout from the bounds, and showLocationBar, showToolBar
 * and rePositionViews each take a layout and return the changed one. The tests therefore chain the
 * calls, feeding each result into the next, and a row's numbers depend on the rows before it.
 * Rects are x, y, width and height, with y growing downwards.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BrowserLayout.h"

namespace pallad::browser {
namespace {

using platform::Rect;
using platform::Size;

// The frames below follow from this height, a toolbar of 44 and a label of 21: 667 - 44 = 623, 623
// - 21 = 602 and 667 - 21 = 646.
constexpr Size kBounds{375, 667};

TEST(BrowserLayout, ToolbarItemsPutCloseOnTheReadingEnd) {
    using enum ToolbarItem;
    // The index comes from a function of its own and must agree with the position of Close in the
    // list. Hiding navigation drops Back, Forward and the fixed space between them, so Close moves
    // from index 4 to 1 when it is last.
    const struct {
        bool hideNavigation, leftToRight;
        std::vector<ToolbarItem> items;
        std::size_t closeIndex;
    } cases[] = {
        {true, true, {FlexibleSpace, Close}, 1},
        {true, false, {Close, FlexibleSpace}, 0},
        {false, true, {Back, FixedSpace, Forward, FlexibleSpace, Close}, 4},
        {false, false, {Close, FlexibleSpace, Back, FixedSpace, Forward}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolbarItems(c.hideNavigation, c.leftToRight), c.items) << c.hideNavigation << c.leftToRight;
        EXPECT_EQ(closeButtonIndex(c.hideNavigation, c.leftToRight), c.closeIndex) << c.hideNavigation << c.leftToRight;
    }
    EXPECT_EQ(kDefaultCloseButtonTint, (platform::Color{60, 136, 230}));
    EXPECT_EQ(kNavigationButtonSpace, 20);
}

TEST(BrowserLayout, InitialLayoutStacksLabelAndToolbarUnderTheWebView) {
    // The web view gives up 44 for the toolbar and 21 more for a location label, but starts at y 0
    // in all four cases; rePositionViews is what places it below a top toolbar. The label has a
    // frame even without location. The spinner's origin is half the web view's size: 602 / 2 =
    // 301, 623 / 2 = 311.5.
    const struct {
        bool location, atTop;
        Rect webView, toolbar, addressLabel, spinner;
    } cases[] = {
        // The default: label over a toolbar at the bottom.
        {true, false, {0, 0, 375, 602}, {0, 623, 375, 44}, {5, 602, 370, 21}, {187.5, 301, 20, 20}},
        {false, false, {0, 0, 375, 623}, {0, 623, 375, 44}, {5, 602, 370, 21}, {187.5, 311.5, 20, 20}},
        {true, true, {0, 0, 375, 602}, {0, 0, 375, 44}, {5, 646, 370, 21}, {187.5, 301, 20, 20}},
        {false, true, {0, 0, 375, 623}, {0, 0, 375, 44}, {5, 646, 370, 21}, {187.5, 311.5, 20, 20}},
    };
    for (const auto& c : cases) {
        const auto layout = initialLayout(kBounds, c.location, c.atTop);
        SCOPED_TRACE(testing::Message() << "location " << c.location << " top " << c.atTop);
        EXPECT_EQ(layout.bounds, kBounds);
        EXPECT_EQ(layout.webView, c.webView);
        EXPECT_EQ(layout.toolbar, c.toolbar);
        EXPECT_EQ(layout.addressLabel, c.addressLabel);
        EXPECT_EQ(layout.spinner, c.spinner);
        EXPECT_TRUE(layout.toolbarVisible);
        // Holds without location too, so the tests that start from such a layout hide the label in
        // their first step.
        EXPECT_TRUE(layout.addressLabelVisible);
        EXPECT_EQ(layout.lastReducedStatusBarHeight, 0);
    }
}

using Step = std::function<BrowserLayout(BrowserLayout)>;

// Wraps the call as a value so that a table row can hold it. The flag is captured by copy because
// the lambda outlives this call.
Step label(bool show) {
    return [show](BrowserLayout l) { return showLocationBar(l, show); };
}
Step toolbar(bool show, bool atTop = false) {
    return [=](BrowserLayout l) { return showToolBar(l, show, atTop); };
}

// One step and the layout it must lead to. Only the label's y is listed, as its x, width and
// height stay 5, 370 and 21; a hidden label still has a y, the one it was left at.
struct Expected {
    const char* step;
    Step apply;
    Rect webView;
    double labelY;
    bool toolbarVisible, labelVisible;
};

// Runs `steps` one after another from `start`, checking the layout after each;
// the toolbar never moves.
void runSequence(BrowserLayout layout, const std::vector<Expected>& steps) {
    // Taken before the first step, so a drift that adds up over several steps is caught as well.
    const Rect toolbarFrame = layout.toolbar;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        layout = s.apply(layout);
        EXPECT_EQ(layout.webView, s.webView);
        EXPECT_EQ(layout.addressLabel, (Rect{5, s.labelY, 370, 21}));
        EXPECT_EQ(layout.toolbarVisible, s.toolbarVisible);
        EXPECT_EQ(layout.addressLabelVisible, s.labelVisible);
        EXPECT_EQ(layout.toolbar, toolbarFrame);
    }
}

TEST(BrowserLayout, ShowingAndHidingGivesTheRoomToTheWebView) {
    // Height moves between the views: hiding the toolbar gives 602 + 44 = 646, then hiding the
    // label 646 + 21 = 667. Repeating a step must not add or take the same height twice. A hidden
    // label is not moved, so it stays at 646 while the toolbar returns and goes to 602 only when
    // shown again.
    runSequence(initialLayout(kBounds, true, false),
                {
                    {"show label again: unchanged", label(true), {0, 0, 375, 602}, 602, true, true},
                    {"show toolbar again: unchanged", toolbar(true), {0, 0, 375, 602}, 602, true, true},
                    {"hide toolbar: label drops to the bottom", toolbar(false), {0, 0, 375, 646}, 646, false, true},
                    {"hide toolbar again: unchanged", toolbar(false), {0, 0, 375, 646}, 646, false, true},
                    {"hide label: web view fills", label(false), {0, 0, 375, 667}, 646, false, false},
                    {"show toolbar at the bottom", toolbar(true), {0, 0, 375, 623}, 646, true, false},
                    {"show label above the toolbar", label(true), {0, 0, 375, 602}, 602, true, true},
                    {"hide label over a toolbar", label(false), {0, 0, 375, 623}, 602, true, false},
                    {"hide toolbar without label", toolbar(false), {0, 0, 375, 667}, 602, false, false},
                    {"show label without toolbar", label(true), {0, 0, 375, 646}, 646, false, true},
                });
}

TEST(BrowserLayout, ToolbarShownAtTheTopPushesTheWebViewDown) {
    // With a top toolbar the web view's y changes as well as its height: showing it gives y 44 and
    // 667 - 44 = 623, hiding it y 0 and 667. A visible label takes 21 more, leaving 602, and moves
    // up from 646 to 602.
    runSequence(initialLayout(kBounds, false, true),
                {
                    {"hide label", label(false), {0, 0, 375, 623}, 646, true, false},
                    {"hide toolbar", toolbar(false, true), {0, 0, 375, 667}, 646, false, false},
                    {"show toolbar at the top", toolbar(true, true), {0, 44, 375, 623}, 646, true, false},
                    {"hide toolbar", toolbar(false, true), {0, 0, 375, 667}, 646, false, false},
                    {"show label", label(true), {0, 0, 375, 646}, 646, false, true},
                    {"show toolbar at the top with label", toolbar(true, true), {0, 44, 375, 602}, 602, true, true},
                });
}

TEST(BrowserLayout, RePositionViewsMovesBelowTheStatusBarAndGivesBackTheLastHeight) {
    // A top toolbar without location: the toolbar goes right below the status
    // bar and the web view right below the toolbar.
    auto top = showLocationBar(initialLayout(kBounds, false, true), false);
    ASSERT_EQ(top.webView, (Rect{0, 0, 375, 623}));
    // The toolbar goes to 20 and the web view to 20 + 44 = 64; its height is 623 - 20 = 603, so
    // its lower edge stays at 667.
    top = rePositionViews(top, 20, true, true);
    EXPECT_EQ(top.toolbar, (Rect{0, 20, 375, 44}));
    EXPECT_EQ(top.webView, (Rect{0, 64, 375, 603}));
    EXPECT_EQ(top.lastReducedStatusBarHeight, 20);

    // The new height is the old one plus the last status bar height minus the new one: 602 - 20 =
    // 582, then 582 + 20 - 20 = 582, then 582 + 20 - 0 = 602. In the row without a toolbar, the
    // toolbar's frame stays at 623 and the web view starts right below the status bar.
    const struct {
        double statusBar;
        bool toolbar, atTop;
        Rect webView;
        double toolbarY;
    } steps[] = {
        {20, true, false, {0, 20, 375, 582}, 623},
        // Again with the same height: the height taken last time comes back first.
        {20, true, false, {0, 20, 375, 582}, 623},
        {0, true, false, {0, 0, 375, 602}, 623},
        {30, false, true, {0, 30, 375, 572}, 623},
        {30, true, true, {0, 74, 375, 572}, 30},
        {0, true, true, {0, 44, 375, 602}, 0},
    };
    // One layout passes through all the rows, so they cannot be reordered or run alone.
    auto layout = initialLayout(kBounds, true, false);
    for (const auto& s : steps) {
        layout = rePositionViews(layout, s.statusBar, s.toolbar, s.atTop);
        SCOPED_TRACE(testing::Message() << "status bar " << s.statusBar << " toolbar " << s.toolbar << " top " << s.atTop);
        EXPECT_EQ(layout.webView, s.webView);
        EXPECT_EQ(layout.toolbar, (Rect{0, s.toolbarY, 375, 44}));
        // Must be stored on each call, zero included, because the next call gives back exactly
        // this amount.
        EXPECT_EQ(layout.lastReducedStatusBarHeight, s.statusBar);
    }
}

}  // namespace
}  // namespace pallad::browser

/*
 * Works out the frames of the in-app browser's views and the order of its toolbar items, as plain
 * calculations without state. The layout functions take a BrowserLayout by value and return the
 * changed copy, so the caller must keep the result and pass it to the next call. initialLayout
 * makes the first one; the others adjust it.
 */
#include "BrowserLayout.h"

#include <algorithm>

namespace pallad::browser {
namespace {

using platform::Rect;

Rect boundsRect(platform::Size bounds) { return {0, 0, bounds.width, bounds.height}; }

// Takes the height off the bottom edge, as y stays the same.
Rect shortened(Rect rect, double by) {
    rect.height -= by;
    return rect;
}

}  // namespace

std::vector<ToolbarItem> toolbarItems(bool hideNavigationButtons, bool leftToRight) {
    using enum ToolbarItem;
    if (hideNavigationButtons) {
        if (leftToRight) return {FlexibleSpace, Close};
        return {Close, FlexibleSpace};
    }
    if (leftToRight) return {Back, FixedSpace, Forward, FlexibleSpace, Close};
    return {Close, FlexibleSpace, Back, FixedSpace, Forward};
}

// Searches the list that toolbarItems builds, so the index follows its order: 4 for left to right
// with navigation buttons, 1 without them, 0 otherwise.
std::size_t closeButtonIndex(bool hideNavigationButtons, bool leftToRight) {
    const auto items = toolbarItems(hideNavigationButtons, leftToRight);
    return static_cast<std::size_t>(std::ranges::find(items, ToolbarItem::Close) - items.begin());
}

BrowserLayout initialLayout(platform::Size bounds, bool location, bool toolbarAtTop) {
    const Rect webView = shortened(boundsRect(bounds), location ? kFooterHeight : kToolbarHeight);
    return {
        .bounds = bounds,
        .webView = webView,
        .toolbar = {0, toolbarAtTop ? 0 : bounds.height - kToolbarHeight, bounds.width, kToolbarHeight},
        .addressLabel = {kAddressLabelInset, bounds.height - (toolbarAtTop ? kAddressLabelHeight : kFooterHeight),
                         bounds.width - kAddressLabelInset, kAddressLabelHeight},
        .spinner = {webView.x + webView.width / 2, webView.y + webView.height / 2, kSpinnerSize, kSpinnerSize},
    };
}

BrowserLayout showLocationBar(BrowserLayout layout, bool show) {
    if (layout.addressLabelVisible == show) return layout;
    layout.addressLabelVisible = show;
    const Rect bounds = boundsRect(layout.bounds);
    if (show) {
        layout.webView = shortened(bounds, layout.toolbarVisible ? kFooterHeight : kAddressLabelHeight);
        // The label starts where the web view's height ends. With 500 of height and the toolbar
        // shown, the web view gets 435 and the label starts at 435.
        layout.addressLabel.y = layout.webView.height;
    } else {
        layout.webView = shortened(bounds, layout.toolbarVisible ? kToolbarHeight : 0);
    }
    return layout;
}

BrowserLayout showToolBar(BrowserLayout layout, bool show, bool atTop) {
    if (layout.toolbarVisible == show) return layout;
    layout.toolbarVisible = show;
    const Rect bounds = boundsRect(layout.bounds);
    if (show) {
        Rect webView = shortened(bounds, layout.addressLabelVisible ? kFooterHeight : kToolbarHeight);
        if (layout.addressLabelVisible) layout.addressLabel.y = webView.height;
        if (atTop) webView.y += kToolbarHeight;
        layout.webView = webView;
    } else if (layout.addressLabelVisible) {
        layout.webView = shortened(bounds, kAddressLabelHeight);
        layout.addressLabel.y = layout.webView.height;
    } else {
        layout.webView = bounds;
    }
    return layout;
}

BrowserLayout rePositionViews(BrowserLayout layout, double statusBarHeight, bool toolbar, bool toolbarAtTop) {
    // The height taken last time is added back before the new one comes off. A height of 456 with
    // a bar of 20 becomes 436, and a next call with 0 gives 436 - 0 + 20 = 456.
    Rect webView{0, statusBarHeight, layout.webView.width,
                 layout.webView.height - statusBarHeight + layout.lastReducedStatusBarHeight};
    layout.lastReducedStatusBarHeight = statusBarHeight;
    if (toolbar && toolbarAtTop) {
        webView.y += kToolbarHeight;
        layout.toolbar.y = statusBarHeight;
    }
    layout.webView = webView;
    return layout;
}

}  // namespace pallad::browser

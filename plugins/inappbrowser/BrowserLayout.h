#pragma once

#include <cstddef>
#include <vector>

#include "platform/View.h"

namespace pallad::browser {

inline constexpr double kToolbarHeight = 44;
inline constexpr double kAddressLabelHeight = 21;
// The toolbar and the address label above it.
inline constexpr double kFooterHeight = kToolbarHeight + kAddressLabelHeight;
inline constexpr double kAddressLabelInset = 5;
inline constexpr double kSpinnerSize = 20;
// The gap between the back and forward buttons.
inline constexpr double kNavigationButtonSpace = 20;
inline constexpr platform::Color kDefaultCloseButtonTint{60, 136, 230};

enum class ToolbarItem { Close, FlexibleSpace, FixedSpace, Back, Forward };

// The toolbar's items from left to right: the close button at the far right
// when `leftToRight`, else at the far left, with the navigation buttons (if
// shown) on the other side.
std::vector<ToolbarItem> toolbarItems(bool hideNavigationButtons, bool leftToRight);
std::size_t closeButtonIndex(bool hideNavigationButtons, bool leftToRight);

// Where the browser's views sit inside its own view of `bounds` size.
struct BrowserLayout {
    platform::Size bounds;
    platform::Rect webView, toolbar, addressLabel, spinner;
    bool toolbarVisible = true, addressLabelVisible = true;
    // The status-bar height the last rePositionViews took off the web view,
    // given back by the next one; the caller carries the layout between them.
    double lastReducedStatusBarHeight = 0;

    bool operator==(const BrowserLayout&) const = default;
};

// The views as first built, toolbar and label both visible; the web view
// leaves room for the label only when `location`.
BrowserLayout initialLayout(platform::Size bounds, bool location, bool toolbarAtTop);

// Shows or hides the address label, the web view taking or giving the room.
BrowserLayout showLocationBar(BrowserLayout layout, bool show);

// Shows or hides the toolbar, which keeps its frame; the web view and the
// label make room for it.
BrowserLayout showToolBar(BrowserLayout layout, bool show, bool atTop);

// Moves the web view below a status bar of `statusBarHeight`, giving back the
// height the previous call took; a toolbar at the top goes right below the
// status bar and the web view below it.
BrowserLayout rePositionViews(BrowserLayout layout, double statusBarHeight, bool toolbar, bool toolbarAtTop);

}  // namespace pallad::browser

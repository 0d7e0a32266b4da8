#pragma once

namespace pallad {

// What decides where the web view starts below the window's top.
struct StatusBarLayoutInput {
    double barHeight = 0;
    double topSafeAreaInset = 0;
    bool overlaysWebView = true;
    bool hidden = false;
};

// The web view's top offset. Without overlay the web view starts below the
// bar. With overlay it runs under the bar, and only the part of the bar that
// the page's safe area does not already keep clear pushes it down (a 40-point
// inset stands for a 20-point bar that sits inside it). A hidden bar has no
// height; negative or non-finite inputs count as 0.
double webViewTopOffset(const StatusBarLayoutInput& input);

}  // namespace pallad

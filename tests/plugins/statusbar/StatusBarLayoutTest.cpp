#include <gtest/gtest.h>

#include <limits>

#include "StatusBarLayout.h"

namespace pallad::test {
namespace {

TEST(StatusBarLayout, WhereTheWebViewStarts) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        StatusBarLayoutInput input;
        double offset;
    } cases[] = {
        // Overlay: only the part of the bar outside the safe area pushes down.
        {{.barHeight = 44, .topSafeAreaInset = 44}, 0},
        {{.barHeight = 44, .topSafeAreaInset = 40}, 20},
        {{.barHeight = 60, .topSafeAreaInset = 40}, 20},
        {{.barHeight = 50, .topSafeAreaInset = 44}, 6},
        {{.barHeight = 44, .topSafeAreaInset = 0}, 0},
        {{.barHeight = 20, .topSafeAreaInset = 0}, 0},
        {{.barHeight = 20, .topSafeAreaInset = 44}, 0},
        {{.barHeight = 0, .topSafeAreaInset = 0}, 0},
        // The inset counts at single precision: 40.0000001 is 40.
        {{.barHeight = 44, .topSafeAreaInset = 40.0000001}, 20},
        // Without overlay the web view starts below the whole bar.
        {{.barHeight = 44, .topSafeAreaInset = 44, .overlaysWebView = false}, 44},
        {{.barHeight = 24, .topSafeAreaInset = 0, .overlaysWebView = false}, 24},
        // A hidden bar has no height.
        {{.barHeight = 44, .topSafeAreaInset = 0, .overlaysWebView = false, .hidden = true}, 0},
        {{.barHeight = 44, .topSafeAreaInset = 40, .hidden = true}, 0},
        // Nonsense from the platform never moves the web view off the window.
        {{.barHeight = -10, .topSafeAreaInset = 0, .overlaysWebView = false}, 0},
        {{.barHeight = nan, .topSafeAreaInset = 0, .overlaysWebView = false}, 0},
        {{.barHeight = inf, .topSafeAreaInset = 0, .overlaysWebView = false}, 0},
        {{.barHeight = 44, .topSafeAreaInset = -44}, 0},
        {{.barHeight = 44, .topSafeAreaInset = nan}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(webViewTopOffset(c.input), c.offset)
            << "height " << c.input.barHeight << ", inset " << c.input.topSafeAreaInset << ", overlay "
            << c.input.overlaysWebView << ", hidden " << c.input.hidden;
    }
}

}  // namespace
}  // namespace pallad::test

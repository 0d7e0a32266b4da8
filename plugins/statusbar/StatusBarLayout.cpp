#include "StatusBarLayout.h"

#include <cmath>

namespace pallad {
namespace {

double sane(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

}  // namespace

double webViewTopOffset(const StatusBarLayoutInput& input) {
    const double height = input.hidden ? 0 : sane(input.barHeight);
    if (!input.overlaysWebView) return height;
    // The inset is compared at single precision, as the platform measures it.
    const double inset = static_cast<float>(sane(input.topSafeAreaInset));
    if (inset <= 0 || height < inset) return 0;
    return inset == 40 ? 20 : height - inset;
}

}  // namespace pallad

/*
 * Records a toast's text and measures it by arithmetic instead of real fonts, so the same text,
 * size and limits give the same result on every run.
 */
#include "platform/sim/SimToastView.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace pallad::platform {
namespace {

// Characters, not bytes: UTF-8 continuation bytes are not counted.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void SimToastView::setText(const std::string& value, Color color, double pointSize) {
    text = value;
    textColor = color;
    textSize = pointSize;
}

Size SimToastView::measureText(Size most) const {
    const double charWidth = 0.6 * textSize;
    const double lineHeight = 1.2 * textSize;
    // At least one character per line, so a width narrower than a character cannot make the
    // division below divide by zero.
    const auto perLine = std::max<std::size_t>(1, static_cast<std::size_t>(most.width / charWidth));
    std::size_t lines = 0;
    std::size_t widest = 0;
    std::string_view rest = text;
    for (;;) {
        const auto end = rest.find('\n');
        const std::size_t count = characters(rest.substr(0, end));
        // Rounds up, and an empty line still takes one. At point size 10 and width 60, 10
        // characters fit, so 25 characters take (25 + 9) / 10 = 3 lines and measure 60 by 36.
        lines += std::max<std::size_t>(1, (count + perLine - 1) / perLine);
        widest = std::max(widest, std::min(count, perLine));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {std::ceil(std::min(static_cast<double>(widest) * charWidth, most.width)),
            std::ceil(std::min(static_cast<double>(lines) * lineHeight, most.height))};
}

void SimToastView::tap() {
    if (superview() && !hidden && tapHandler_) tapHandler_();
}

}  // namespace pallad::platform

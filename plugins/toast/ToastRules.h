#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "platform/View.h"

namespace pallad::toast {

enum class Position { Top, Center, Bottom };

// The answer to a `show` whose position is none of the three.
inline constexpr std::string_view kInvalidPositionMessage =
    "invalid position. valid options are 'top', 'center' and 'bottom'";

// "top", "center" or "bottom", exactly as written; nothing for any other value.
std::optional<Position> positionFromOption(const Json* position);

// How long a toast stays, in milliseconds: "short" 2000 and "long" 4000 in
// any case, else the integer part of the value (or of the number a text
// starts with), kept within [0, kLongestDurationMs] so no timer gets a
// negative or endless span.
inline constexpr double kLongestDurationMs = 3'600'000;
double durationMilliseconds(const Json* duration);

// Points added to the vertical placement; integers within ±kLargestOffset.
inline constexpr double kLargestOffset = 10'000;
double addedPixelsY(const Json* added);

// The look of a toast; each value the page leaves out, mistypes or gives out
// of range falls back to (or is clamped toward) the default.
struct Styling {
    double opacity = 0.8;
    platform::Color backgroundColor{0, 0, 0};
    platform::Color textColor{255, 255, 255};
    double textSize = 13;
    double cornerRadius = 20;
    double horizontalPadding = 16;
    double verticalPadding = 12;
    bool operator==(const Styling&) const = default;
};
Styling stylingFrom(const Json* styling);

using platform::Size;

// The most room the text may take in a parent of `parent` size.
Size maxTextSize(Size parent);

// The box at the origin and the label inside it, from the text's measured
// size (rounded up to whole points and kept within maxTextSize).
struct Layout {
    platform::Rect box;
    platform::Rect label;
};
Layout layoutFor(Size measuredText, Size parent, const Styling& styling);

// Where the box of `boxSize` sits in a parent of `parent` size: centred
// horizontally; vertically 32 points off the top or bottom edge, or in the
// middle, moved down by `addedY`.
platform::Rect placedBox(Position position, Size parent, Size boxSize, double addedY);

// The closing record of a toast: "touch" or "hide", with "data" only when the
// page gave some.
Json closingRecord(std::string_view event, const std::string& message, const std::optional<Json>& data);

}  // namespace pallad::toast

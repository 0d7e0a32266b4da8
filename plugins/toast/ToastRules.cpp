/*
 * Turns the page's loosely typed toast options into bounded values and computes the toast's
 * geometry, without touching a view or keeping state. Options come in as pointers, null when the
 * page left them out. Apart from the position, which has no default, a wrong value is replaced or
 * clamped instead of refused. `layoutFor` sizes box and label from the measured text, and
 * `placedBox` then moves a box of that size to its place in the parent.
 */
#include "ToastRules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "core/ColorText.h"

namespace pallad::toast {
namespace {

constexpr double kEdgeMargin = 12 + 20;

// `value` within [low, high]; `fallback` for what is not a finite number.
double clampedNumber(const Json* value, double fallback, double low, double high) {
    // For opacity, 1.5 becomes 1, while the text "0.5" is not a number and gives the default 0.8.
    if (!value || !value->is_number()) return fallback;
    const double number = value->get<double>();
    // Checked before clamping, because std::clamp would let a NaN through.
    if (!std::isfinite(number)) return fallback;
    return std::clamp(number, low, high);
}

// The number a text starts with (after blanks, without exponent); 0 when
// there is none.
double leadingNumber(std::string_view text) {
    const auto start = text.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string_view::npos) return 0;
    text.remove_prefix(start);
    // std::from_chars does not accept a leading plus sign.
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    // The result needs no check: without a match `value` stays 0. " +12.7px" gives 12.7, and "1e3"
    // gives 1 because the fixed format stops at the exponent.
    std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return value;
}

std::string lowerCased(std::string text) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The integer part of a number or of the number a text starts with; 0
// otherwise.
double integerPart(const Json* value) {
    double number = 0;
    if (value && value->is_number()) number = value->get<double>();
    if (value && value->is_string()) number = leadingNumber(value->get<std::string>());
    // std::from_chars also reads "inf" and "nan", which become 0 here. Truncation goes toward
    // zero, so -3.9 gives -3.
    return std::isfinite(number) ? std::trunc(number) : 0;
}

platform::Color colorOption(const Json& styling, const char* key, platform::Color fallback) {
    const auto found = styling.find(key);
    if (found == styling.end() || !found->is_string()) return fallback;
    // A text that yields no colour counts like a missing one.
    return colorFromHexText(found->get<std::string>()).value_or(fallback);
}

double numberOption(const Json& styling, const char* key, double fallback, double low, double high) {
    const auto found = styling.find(key);
    return found == styling.end() ? fallback : clampedNumber(&*found, fallback, low, high);
}

}  // namespace

std::optional<Position> positionFromOption(const Json* position) {
    if (!position || !position->is_string()) return std::nullopt;
    const auto& text = position->get_ref<const std::string&>();
    if (text == "top") return Position::Top;
    if (text == "center") return Position::Center;
    if (text == "bottom") return Position::Bottom;
    return std::nullopt;
}

double durationMilliseconds(const Json* duration) {
    if (duration && duration->is_string()) {
        const auto named = lowerCased(duration->get<std::string>());
        if (named == "short") return 2000;
        if (named == "long") return 4000;
    }
    // "1500.9ms" gives 1500. A missing value or an unknown word gives 0, so the toast starts to
    // fade out as soon as it has faded in.
    return std::clamp(integerPart(duration), 0.0, kLongestDurationMs);
}

double addedPixelsY(const Json* added) {
    // A negative value moves the toast up.
    return std::clamp(integerPart(added), -kLargestOffset, kLargestOffset);
}

Styling stylingFrom(const Json* styling) {
    Styling look;
    // A missing or non-object styling gives the defaults as a whole; below, each key falls back on
    // its own.
    if (!styling || !styling->is_object()) return look;
    look.opacity = numberOption(*styling, "opacity", look.opacity, 0, 1);
    look.backgroundColor = colorOption(*styling, "backgroundColor", look.backgroundColor);
    look.textColor = colorOption(*styling, "textColor", look.textColor);
    look.textSize = numberOption(*styling, "textSize", look.textSize, 1, 200);
    look.cornerRadius = numberOption(*styling, "cornerRadius", look.cornerRadius, 0, 1000);
    look.horizontalPadding = numberOption(*styling, "horizontalPadding", look.horizontalPadding, 0, 1000);
    look.verticalPadding = numberOption(*styling, "verticalPadding", look.verticalPadding, 0, 1000);
    return look;
}

Size maxTextSize(Size parent) { return {parent.width * 0.8, parent.height * 0.8}; }

Layout layoutFor(Size measuredText, Size parent, const Styling& styling) {
    // Only the text is capped, and the padding comes on top. In a 400 by 800 parent with default
    // padding, a text measured 100.2 by 15.6 becomes 101 by 16 in a box of 133 by 40; the widest
    // text, 320, makes a box of 352.
    const Size most = maxTextSize(parent);
    const double width = std::min(std::ceil(measuredText.width), most.width);
    const double height = std::min(std::ceil(measuredText.height), most.height);
    return {
        .box = {0, 0, width + 2 * styling.horizontalPadding, height + 2 * styling.verticalPadding},
        .label = {styling.horizontalPadding, styling.verticalPadding, width, height},
    };
}

platform::Rect placedBox(Position position, Size parent, Size boxSize, double addedY) {
    // Works with the box's centre and turns it into a top edge at the end. For a box 40 high in a
    // parent 800 high, Top gives centre 52 and edge 32, Bottom centre 748 and edge 728, which
    // leaves 32 points below.
    double centerY = parent.height / 2;
    if (position == Position::Top) centerY = boxSize.height / 2 + kEdgeMargin;
    if (position == Position::Bottom) centerY = parent.height - boxSize.height / 2 - kEdgeMargin;
    return {parent.width / 2 - boxSize.width / 2, centerY + addedY - boxSize.height / 2, boxSize.width,
            boxSize.height};
}

Json closingRecord(std::string_view event, const std::string& message, const std::optional<Json>& data) {
    Json record{{"message", message}, {"event", event}};
    // A JSON null from the page still counts as data and is sent back.
    if (data) record["data"] = *data;
    return record;
}

}  // namespace pallad::toast

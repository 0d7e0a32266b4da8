/*
 * Checks the toast rules as plain functions, without a view or a clock. JSON options go in as
 * pointers, where null means the option is missing, and come back as bounded numbers, a position
 * or a Styling with defaults filled in. Later tests feed measured sizes to the layout and
 * placement functions and compare exact rectangles, and the last one compares the serialized
 * closing record. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ToastRules.h"

namespace pallad::toast {
namespace {

using platform::Color;
using platform::Rect;

TEST(ToastRules, DurationReadsNamesInAnyCaseAndClampsNumbers) {
    // A text is read as a name in either case or by its leading number, so " 700ms" gives 700.
    // Fractions are dropped, negative values and infinity become 0, and finite values that are too
    // large stop at kLongestDurationMs.
    const struct {
        std::optional<Json> duration;
        double milliseconds;
    } cases[] = {
        {Json("short"), 2000},
        {Json("SHORT"), 2000},
        {Json("Long"), 4000},
        {Json(1500), 1500},
        {Json(1500.9), 1500},
        {Json("2500"), 2500},
        {Json(" 700ms"), 700},
        {Json("brief"), 0},
        {Json(-5), 0},
        {Json("-5"), 0},
        {Json(1e300), kLongestDurationMs},
        {Json("99999999999999999999999"), kLongestDurationMs},
        {Json(std::numeric_limits<double>::infinity()), 0},
        {Json(true), 0},
        {Json::object(), 0},
        {std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // An empty optional becomes a null pointer, the way a missing option reaches the function.
        EXPECT_EQ(durationMilliseconds(c.duration ? &*c.duration : nullptr), c.milliseconds)
            << (c.duration ? c.duration->dump() : "missing");
    }
}

TEST(ToastRules, AddedPixelsAreBoundedIntegers) {
    // Fractions are cut toward zero, so -10.7 gives -10 and not -11, and a number written as text
    // counts too.
    const Json values[] = {Json(10.7), Json(-10.7), Json(1e12), Json(-1e12), Json("4")};
    const double expected[] = {10, -10, kLargestOffset, -kLargestOffset, 4};
    for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(addedPixelsY(&values[i]), expected[i]) << values[i];
    EXPECT_EQ(addedPixelsY(nullptr), 0);
}

TEST(ToastRules, PositionIsOneOfThreeExactWords) {
    const Json top("top"), center("center"), bottom("bottom");
    EXPECT_EQ(positionFromOption(&top), Position::Top);
    EXPECT_EQ(positionFromOption(&center), Position::Center);
    EXPECT_EQ(positionFromOption(&bottom), Position::Bottom);
    // Unlike duration names, positions are matched exactly: other case or a leading blank is
    // refused, and so are a number and null.
    for (const Json& refused : {Json("Top"), Json("BOTTOM"), Json(" top"), Json("middle"), Json(1), Json()}) {
        EXPECT_EQ(positionFromOption(&refused), std::nullopt) << refused;
    }
    EXPECT_EQ(positionFromOption(nullptr), std::nullopt);
    EXPECT_EQ(kInvalidPositionMessage, "invalid position. valid options are 'top', 'center' and 'bottom'");
}

TEST(ToastRules, StylingKeepsDefaultsForWhatIsMissingOrMistyped) {
    EXPECT_EQ(stylingFrom(nullptr), Styling{});
    const Json notAnObject = Json::array({1});
    EXPECT_EQ(stylingFrom(&notAnObject), Styling{});

    const Styling defaults;
    EXPECT_EQ(defaults.opacity, 0.8);
    EXPECT_EQ(defaults.backgroundColor, (Color{0, 0, 0}));
    EXPECT_EQ(defaults.textColor, (Color{255, 255, 255}));
    EXPECT_EQ(defaults.textSize, 13);
    EXPECT_EQ(defaults.cornerRadius, 20);
    EXPECT_EQ(defaults.horizontalPadding, 16);
    EXPECT_EQ(defaults.verticalPadding, 12);

    // Hex digits are read in either case: "#00Ff7f" gives 0, 255, 127.
    const Json given = {{"opacity", 0.5},          {"backgroundColor", "#ff0000"}, {"textColor", "#00Ff7f"},
                        {"textSize", 20},          {"cornerRadius", 4},            {"horizontalPadding", 8},
                        {"verticalPadding", 2}};
    EXPECT_EQ(stylingFrom(&given), (Styling{0.5, {255, 0, 0}, {0, 255, 127}, 20, 4, 8, 2}));

    // Colours other than "#RRGGBB" keep the default rather than reading as black.
    const Json badColours = {{"backgroundColor", "ff0000"}, {"textColor", "#fff"}};
    EXPECT_EQ(stylingFrom(&badColours), Styling{});
    const Json wrongTypes = {{"opacity", "0.1"}, {"textSize", true}, {"backgroundColor", 0xff0000}};
    EXPECT_EQ(stylingFrom(&wrongTypes), Styling{});
}

TEST(ToastRules, StylingNumbersAreClamped) {
    // Text size has a floor of 1, while the other numbers may go down to 0.
    const Json low = {{"opacity", -1}, {"textSize", 0}, {"cornerRadius", -3}, {"horizontalPadding", -1},
                      {"verticalPadding", -1}};
    EXPECT_EQ(stylingFrom(&low), (Styling{0, {0, 0, 0}, {255, 255, 255}, 1, 0, 0, 0}));
    const Json high = {{"opacity", 7}, {"textSize", 1e9}, {"cornerRadius", 1e300}, {"horizontalPadding", 1e6},
                       {"verticalPadding", 1e6}};
    EXPECT_EQ(stylingFrom(&high), (Styling{1, {0, 0, 0}, {255, 255, 255}, 200, 1000, 1000, 1000}));
}

TEST(ToastRules, BoxWrapsTheMeasuredTextWithItsPadding) {
    const Styling look;
    const Size parent{375, 667};
    EXPECT_EQ(maxTextSize(parent), (Size{300, 533.6}));

    // The measured size is rounded up, 77.9 to 78 and 15.2 to 16, so the label has room for its
    // text. The padding counts on both sides, which makes the box 110 by 40.
    const Layout oneLine = layoutFor({77.9, 15.2}, parent, look);
    EXPECT_EQ(oneLine.label, (Rect{16, 12, 78, 16}));
    EXPECT_EQ(oneLine.box, (Rect{0, 0, 78 + 32, 16 + 24}));

    // Text wider or taller than the parent allows is held to 0.8 of it.
    const Layout huge = layoutFor({5000, 5000}, parent, look);
    // The limit itself is not rounded: the height stays at 533.6.
    EXPECT_EQ(huge.label, (Rect{16, 12, 300, 533.6}));
    EXPECT_EQ(huge.box, (Rect{0, 0, 332, 557.6}));

    Styling padded;
    padded.horizontalPadding = 5;
    padded.verticalPadding = 0;
    EXPECT_EQ(layoutFor({10, 10}, parent, padded).box, (Rect{0, 0, 20, 10}));
}

TEST(ToastRules, PlacementCentresHorizontallyAndKeepsOffTheEdges) {
    const Size parent{375, 667};
    const Size box{110, 40};
    // The box keeps 32 points from the top or bottom edge before the offset is applied. The offset
    // is added to y in all three positions, so -8 lifts a bottom toast from 595 to 587.
    const struct {
        Position position;
        double addedY;
        double top;
    } cases[] = {
        {Position::Top, 0, 32},
        {Position::Top, 10, 42},
        {Position::Bottom, 0, 667 - 32 - 40},
        {Position::Bottom, -8, 667 - 32 - 40 - 8},
        {Position::Center, 0, 667 / 2.0 - 20},
        {Position::Center, 5, 667 / 2.0 - 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placedBox(c.position, parent, box, c.addedY), (Rect{132.5, c.top, 110, 40}))
            << static_cast<int>(c.position) << " " << c.addedY;
    }
}

TEST(ToastRules, ClosingRecordLeavesOutMissingData) {
    // Whole strings are compared, so the key order message, event, data is part of the check. An
    // empty optional drops the data key, while an explicit JSON null is kept.
    EXPECT_EQ(closingRecord("touch", "Hi", std::nullopt).dump(), R"({"message":"Hi","event":"touch"})");
    EXPECT_EQ(closingRecord("hide", "Hi", Json{{"id", 3}}).dump(),
              R"({"message":"Hi","event":"hide","data":{"id":3}})");
    EXPECT_EQ(closingRecord("hide", "", Json()).dump(), R"({"message":"","event":"hide","data":null})");
}

}  // namespace
}  // namespace pallad::toast

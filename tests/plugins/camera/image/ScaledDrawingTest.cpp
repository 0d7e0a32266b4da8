/*
 * Checks the pixels that drawScaled produces from a source bitmap, the logical size of the picture
 * and a DrawPlan. Small synthetic pictures go in, some with plans from ImageGeometry and some with
 * plans written by hand, and single pixels or whole buffers are compared. The logical size is
 * separate from the bitmap's own, so a copy decoded smaller can be drawn by the plan of the full
 * picture. Tolerances are per channel and show where filtering may blend neighbours and where the
 * result must be exact.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "ImageGeometry.h"
#include "ScaledDrawing.h"

namespace pallad::camera::test {
namespace {

using Rgba = std::array<int, 4>;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
// Zero in the colour channels too, so a comparison with it checks more than the alpha.
constexpr Rgba kClear{0, 0, 0, 0};

// Vertical bands of colour, each `bandWidth` pixels wide.
Bitmap bands(std::initializer_list<Rgba> colours, int bandWidth, int height) {
    // Three bands of width 8 and height 12 make a 24x12 bitmap. Pixels are appended row by row, so
    // each row repeats all the bands.
    Bitmap bitmap{static_cast<int>(colours.size()) * bandWidth, height, {}};
    for (int y = 0; y < height; ++y) {
        for (const Rgba& colour : colours) {
            for (int x = 0; x < bandWidth; ++x) {
                for (int channel : colour) bitmap.rgba.push_back(std::uint8_t(channel));
            }
        }
    }
    return bitmap;
}

Rgba pixel(const Bitmap& bitmap, int x, int y) {
    const auto at = (std::size_t(y) * bitmap.width + x) * 4;
    return {bitmap.rgba[at], bitmap.rgba[at + 1], bitmap.rgba[at + 2], bitmap.rgba[at + 3]};
}

::testing::AssertionResult near(const Rgba& actual, const Rgba& expected, int tolerance) {
    for (std::size_t c = 0; c < 4; ++c) {
        // The tolerance is inclusive and applies to each channel alone, alpha included; 0 demands
        // equality.
        if (std::abs(actual[c] - expected[c]) > tolerance) {
            return ::testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
                                                 << actual[3] << ") is not (" << expected[0] << ", " << expected[1]
                                                 << ", " << expected[2] << ", " << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(DrawScaled, SameSizeIsTheSamePicture) {
    Bitmap picture{5, 3, {}};
    // i * 17 runs from 0 to 238 over the 15 pixels, so no two are alike and a shifted or mirrored
    // picture can't pass.
    for (int i = 0; i < 15; ++i) picture.rgba.insert(picture.rgba.end(), {std::uint8_t(i * 17), std::uint8_t(255 - i * 17), 7, 255});
    const Bitmap drawn = drawScaled(picture, {5, 3}, *scaleToFitPlan({5, 3}, 5, 3));
    EXPECT_EQ(drawn.width, 5);
    EXPECT_EQ(drawn.height, 3);
    // Exact bytes: at a scale of one the filter must not blend neighbours at all.
    EXPECT_EQ(drawn.rgba, picture.rgba);
}

// Red, green and blue bands cropped to a square: the sides of the outer bands
// are cut off, the green one is in the middle. The same from a copy decoded at
// half size, drawn by the plan of the full picture.
TEST(DrawScaled, CropPlanCentresThePicture) {
    const PixelSize full{24, 12};
    const auto plan = scaleAndCropPlan(full, 6, 6);  // drawn 12x6 at x = -3
    ASSERT_TRUE(plan);
    const struct {
        const char* what;
        Bitmap source;
    } cases[] = {
        {"full size", bands({kRed, kGreen, kBlue}, 8, 12)},
        {"half size copy", bands({kRed, kGreen, kBlue}, 4, 6)},
    };
    // Both sources are drawn with the full size of 24x12. In the drawn 12x6 picture each band is 4
    // wide, and the canvas shows its columns 3 to 8: one red, four green and one blue.
    for (const auto& c : cases) {
        const Bitmap drawn = drawScaled(c.source, full, *plan);
        ASSERT_EQ(drawn.width, 6) << c.what;
        ASSERT_EQ(drawn.height, 6) << c.what;
        // The outer columns take a little of the green beside them through the filter.
        for (int y : {0, 3, 5}) {
            // Columns 0 and 5 touch the green band and get the wide tolerance. Columns 2 and 3
            // have green on both sides, so they may be off by rounding only.
            EXPECT_TRUE(near(pixel(drawn, 0, y), kRed, 24)) << c.what << " at 0, " << y;
            EXPECT_TRUE(near(pixel(drawn, 2, y), kGreen, 1)) << c.what << " at 2, " << y;
            EXPECT_TRUE(near(pixel(drawn, 3, y), kGreen, 1)) << c.what << " at 3, " << y;
            EXPECT_TRUE(near(pixel(drawn, 5, y), kBlue, 24)) << c.what << " at 5, " << y;
        }
    }
}

// A one-pixel checkerboard shrunk to a third: a filter that averages gives
// grey everywhere; one that picks or interpolates single pixels keeps black
// and white.
TEST(DrawScaled, ShrinkingAveragesTheSourcePixels) {
    Bitmap checkerboard{60, 60, {}};
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            const std::uint8_t value = (x + y) % 2 == 0 ? 255 : 0;
            checkerboard.rgba.insert(checkerboard.rgba.end(), {value, value, value, 255});
        }
    }
    // Each drawn pixel covers 3x3 source pixels, five of one colour and four of the other. A plain
    // average gives about 142 or 113, both within 24 of 128, while a picked pixel would be 0 or
    // 255.
    const Bitmap drawn = drawScaled(checkerboard, {60, 60}, *scaleToFitPlan({60, 60}, 20, 20));
    ASSERT_EQ(drawn.width, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) ASSERT_TRUE(near(pixel(drawn, x, y), {128, 128, 128, 255}, 24)) << x << ", " << y;
    }
}

TEST(DrawScaled, KeepsTranslucentColours) {
    const Rgba translucent{200, 100, 50, 128};
    // Colours must come back unmultiplied: 200 at alpha 128 would read about 100 if premultiplied
    // values were left in the result. The border pixels are checked as well, so the edges must not
    // fade.
    const Bitmap drawn = drawScaled(bands({translucent}, 16, 16), {16, 16}, *scaleToFitPlan({16, 16}, 5, 5));
    ASSERT_EQ(drawn.width, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_TRUE(near(pixel(drawn, x, y), translucent, 2)) << x << ", " << y;
    }
}

TEST(DrawScaled, LeavesWhatThePlanDoesNotCoverTransparent) {
    // A 2x4 drawing at x = 2 on a 6x4 canvas, which squeezes the 8x8 source unevenly and covers
    // just columns 2 and 3.
    const DrawPlan plan{2, 0, 2, 4, {6, 4}};
    const Bitmap drawn = drawScaled(bands({kGreen}, 8, 8), {8, 8}, plan);
    ASSERT_EQ(drawn.width, 6);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The drawing ends on whole pixels, so nothing may bleed into the columns beside it
            // and the tolerance is 0.
            EXPECT_TRUE(near(pixel(drawn, x, y), x == 2 || x == 3 ? kGreen : kClear, 0)) << x << ", " << y;
        }
    }
}

TEST(DrawScaled, NothingToDrawGivesATransparentCanvas) {
    // The canvas keeps its planned size even when nothing can be drawn: 4 * 4 pixels of 4 bytes
    // are the 64 zeros expected below. The second source has 10 bytes where its sides call for 64,
    // and the last has good pixels but a logical width of 0, from which no scale can be derived.
    const DrawPlan plan{0, 0, 4, 4, {4, 4}};
    const struct {
        const char* what;
        Bitmap source;
        PixelSize logical;
    } cases[] = {
        {"no pixels", {}, {4, 4}},
        {"too few bytes", {4, 4, std::vector<std::uint8_t>(10, 255)}, {4, 4}},
        {"no logical size", bands({kGreen}, 4, 4), {0, 4}},
    };
    for (const auto& c : cases) {
        const Bitmap drawn = drawScaled(c.source, c.logical, plan);
        EXPECT_EQ(drawn.width, 4) << c.what;
        EXPECT_EQ(drawn.rgba, std::vector<std::uint8_t>(64, 0)) << c.what;
    }
}

}  // namespace
}  // namespace pallad::camera::test

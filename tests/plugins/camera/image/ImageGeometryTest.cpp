#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ImageGeometry.h"

namespace pallad::camera::test {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PlanCase {
    PixelSize image;
    double width, height;
    DrawPlan expected;
};

void expectPlan(const std::optional<DrawPlan>& plan, const PlanCase& c) {
    const auto where = testing::Message() << c.image.width << "x" << c.image.height << " to " << c.width << "x"
                                          << c.height;
    ASSERT_TRUE(plan) << where;
    EXPECT_EQ(plan->canvas, c.expected.canvas) << where;
    // Exact: the side that fills the canvas must equal it, not come close.
    EXPECT_EQ(plan->x, c.expected.x) << where;
    EXPECT_EQ(plan->y, c.expected.y) << where;
    EXPECT_EQ(plan->width, c.expected.width) << where;
    EXPECT_EQ(plan->height, c.expected.height) << where;
}

TEST(ScaleAndCropPlan, FillsTheTargetAndCentresTheOverflow) {
    const PlanCase cases[] = {
        {{4000, 3000}, 300, 300, {-50, 0, 400, 300, {300, 300}}},
        {{3000, 4000}, 300, 300, {0, -50, 300, 400, {300, 300}}},
        {{640, 480}, 640, 480, {0, 0, 640, 480, {640, 480}}},     // already the target
        {{640, 480}, 320, 240, {0, 0, 320, 240, {320, 240}}},     // same ratio: no overflow
        {{100, 100}, 300, 200, {0, -50, 300, 300, {300, 200}}},   // grows to fill
        {{1000, 1000}, 333, 500, {-83.5, 0, 500, 500, {333, 500}}},
        {{3, 1}, 1, 1, {-1, 0, 3, 1, {1, 1}}},
        {{4000, 3000}, 299.6, 300.4, {-50, 0, 400, 300, {300, 300}}},  // the target rounded to whole pixels
        {{4000, 3000}, 0.2, 0.2, {(1 - 4.0 / 3) / 2, 0, 4.0 / 3, 1, {1, 1}}},   // never below one pixel
    };
    for (const auto& c : cases) expectPlan(scaleAndCropPlan(c.image, c.width, c.height), c);
}

TEST(ScaleToFitPlan, FitsInsideTheBoundKeepingTheRatio) {
    const PlanCase cases[] = {
        {{4000, 3000}, 300, 300, {0, 0, 300, 225, {300, 225}}},
        {{3000, 4000}, 300, 300, {0, 0, 225, 300, {225, 300}}},
        {{1000, 1000}, 333, 500, {0, 0, 333, 333, {333, 333}}},
        {{640, 480}, 640, 480, {0, 0, 640, 480, {640, 480}}},
        {{100, 50}, 1000, 1000, {0, 0, 1000, 500, {1000, 500}}},  // grows to the bound
        // Sides that come out as 332.99999 in a plain product of a factor.
        {{7, 14}, 61, 1000, {0, 0, 61, 122, {61, 122}}},
        {{22, 11}, 1000, 15, {0, 0, 30, 15, {30, 15}}},
        {{7, 10}, 700, 1000, {0, 0, 700, 1000, {700, 1000}}},
        {{4000, 3000}, 300.9, 1000, {0, 0, 300, 225, {300, 225}}},  // truncated toward zero
        {{4000, 20}, 300, 300, {0, 0, 300, 1, {300, 1}}},           // a sliver of one whole pixel
        {{4000, 3000}, 1e300, 300, {0, 0, 400, 300, {400, 300}}},   // one huge side does no harm
    };
    for (const auto& c : cases) expectPlan(scaleToFitPlan(c.image, c.width, c.height), c);
}

TEST(ScalePlans, CouldNotScale) {
    const struct {
        PixelSize image;
        double width, height;
    } cases[] = {
        {{0, 3000}, 300, 300},
        {{4000, -1}, 300, 300},
        {{4000, 3000}, 0, 300},
        {{4000, 3000}, 300, -5},
        {{4000, 3000}, kNaN, 300},
        {{4000, 3000}, 300, kInfinity},
        {{4000, 3000}, 1e9, 1e9},
        {{4000, 3000}, 20000, 20000},  // beyond the largest area
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(scaleAndCropPlan(c.image, c.width, c.height))
            << c.image.width << "x" << c.image.height << " to " << c.width << "x" << c.height;
        EXPECT_FALSE(scaleToFitPlan(c.image, c.width, c.height))
            << c.image.width << "x" << c.image.height << " into " << c.width << "x" << c.height;
    }
    // Fitting leaves a side that truncates to no pixel at all; cropping fills the whole target.
    const struct {
        PixelSize image;
        double width, height;
    } nothingLeft[] = {
        {{3000, 2000}, 1, 1},
        {{2000, 3000}, 1, 1},
        {{4000, 1}, 300, 300},
        {{4000, 3000}, 1000, 0.9},
    };
    for (const auto& c : nothingLeft) {
        EXPECT_FALSE(scaleToFitPlan(c.image, c.width, c.height))
            << c.image.width << "x" << c.image.height << " into " << c.width << "x" << c.height;
    }
    EXPECT_EQ(scaleAndCropPlan({3000, 2000}, 1, 1)->canvas, (PixelSize{1, 1}));
    // A bound that is huge in one side only still fits by the other; cropping to it is absurd.
    EXPECT_FALSE(scaleAndCropPlan({4000, 3000}, 1e300, 300));
    EXPECT_FALSE(scaleAndCropPlan({4000, 3000}, 65501, 10));
    EXPECT_TRUE(scaleToFitPlan({4000, 3000}, 65501, 10));
}

}  // namespace
}  // namespace pallad::camera::test

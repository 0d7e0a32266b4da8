#include <gtest/gtest.h>

#include <string>

#include "Orientation.h"

namespace pallad::camera::test {
namespace {

// A bitmap whose pixels are letters (in the red byte), rows split by '/':
// "abc/def" is 3 wide and 2 high.
Bitmap letters(const std::string& rows) {
    Bitmap bitmap;
    for (char letter : rows) {
        if (letter == '/') {
            ++bitmap.height;
            continue;
        }
        bitmap.rgba.insert(bitmap.rgba.end(), {std::uint8_t(letter), 0, 0, 255});
    }
    ++bitmap.height;
    bitmap.width = static_cast<int>(bitmap.rgba.size() / 4) / bitmap.height;
    return bitmap;
}

std::string lettersOf(const Bitmap& bitmap) {
    std::string rows;
    for (int y = 0; y < bitmap.height; ++y) {
        if (y > 0) rows += '/';
        for (int x = 0; x < bitmap.width; ++x) rows += char(bitmap.rgba[(std::size_t(y) * bitmap.width + x) * 4]);
    }
    return rows;
}

// Each orientation names the sides where the stored row 0 ("abc") and
// column 0 ("ad") show once the picture is upright.
TEST(OrientUpright, EveryOrientationByTheTagsDefinition) {
    const struct {
        int orientation;
        const char* upright;
    } cases[] = {
        {1, "abc/def"},     // row 0 top, column 0 left
        {2, "cba/fed"},     // row 0 top, column 0 right
        {3, "fed/cba"},     // row 0 bottom, column 0 right
        {4, "def/abc"},     // row 0 bottom, column 0 left
        {5, "ad/be/cf"},    // row 0 left, column 0 top
        {6, "da/eb/fc"},    // row 0 right, column 0 top
        {7, "fc/eb/da"},    // row 0 right, column 0 bottom
        {8, "cf/be/ad"},    // row 0 left, column 0 bottom
        {0, "abc/def"},     // invalid values leave the picture alone
        {9, "abc/def"},
        {-6, "abc/def"},
    };
    const Bitmap stored = letters("abc/def");
    for (const auto& c : cases) {
        const Bitmap upright = orientUpright(stored, c.orientation);
        EXPECT_EQ(lettersOf(upright), c.upright) << "orientation " << c.orientation;
        EXPECT_EQ((PixelSize{upright.width, upright.height}), orientedSize({3, 2}, c.orientation))
            << "orientation " << c.orientation;
    }
}

TEST(OrientUpright, KeepsEveryByteOfAPixel) {
    Bitmap stored{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    const Bitmap upright = orientUpright(stored, 6);
    EXPECT_EQ(upright.width, 1);
    EXPECT_EQ(upright.height, 2);
    EXPECT_EQ(upright.rgba, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(orientUpright(stored, 2).rgba, (std::vector<std::uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
}

TEST(OrientUpright, LeavesABitmapWithoutPixelsAlone) {
    const Bitmap broken{3, 2, {1, 2, 3, 4}};  // fewer bytes than its sides promise
    const Bitmap result = orientUpright(broken, 6);
    EXPECT_EQ(result.width, 3);
    EXPECT_EQ(result.rgba, broken.rgba);
}

}  // namespace
}  // namespace pallad::camera::test

/*
 * Builds small JPEG inputs in memory and puts bytes on disk, so that tests can run on real files
 * with the header segments they choose.
 */
#include "TestJpegs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "support/BareJpeg.h"

namespace pallad::camera::fixtures {

std::vector<std::uint8_t> encodedJpeg(bool withJfif, const std::vector<HeaderSegment>& segments) {
    constexpr int kSide = 8;
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < kSide; ++y) {
        // Three bytes per pixel; with x and y at most 7 the products reach 224, so the narrowing
        // casts lose nothing.
        for (int x = 0; x < kSide; ++x) samples.insert(samples.end(), {std::uint8_t(x * 32), std::uint8_t(y * 32), 128});
    }
    test::BareJpegOptions options;
    options.jfif = withJfif;
    options.afterStart = [&](jpeg_compress_struct& info) {
        for (const HeaderSegment& segment : segments) {
            jpeg_write_marker(&info, segment.marker, reinterpret_cast<const JOCTET*>(segment.payload.data()),
                              static_cast<unsigned>(segment.payload.size()));
        }
    };
    return test::bareJpeg(kSide, kSide, samples, options);
}

std::string foreignExifPayload() {
    using namespace std::string_literals;
    // The s suffix keeps the NULs that a plain C string would end at: 6 + 8 + 2 + 4 = 20 bytes.
    return "Exif\0\0"s + "MM\0\x2a\0\0\0\x08"s + "\0\0"s + "\0\0\0\0"s;
}

std::filesystem::path writeTempFile(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                       (std::string("pallad-") + test->test_suite_name() + "-" + test->name() + "-" +
                                        std::string(name) + ".jpg");
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace pallad::camera::fixtures

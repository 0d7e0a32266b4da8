#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <vector>

#include <jpeglib.h>

namespace pallad::test {

struct BareJpegOptions {
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    int quality = 90;
    bool optimizeCoding = false;
    bool jfif = true;
    // Runs between the start of compression and the first row, where extra
    // marker segments go.
    std::function<void(jpeg_compress_struct&)> afterStart;
};

// A JPEG straight from libjpeg, without our codec: fixtures that our decoder
// did not make, and the baseline of the benchmarks. `samples` holds the rows
// top to bottom, `components` bytes a pixel.
inline std::vector<std::uint8_t> bareJpeg(int width, int height, std::span<const std::uint8_t> samples,
                                          const BareJpegOptions& options = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = options.components;
    info.in_color_space = options.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    info.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
    info.write_JFIF_header = options.jfif ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    if (options.afterStart) options.afterStart(info);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes rows as mutable pointers but only reads them.
        auto* row = const_cast<JSAMPLE*>(samples.data() +
                                         std::size_t(info.next_scanline) * std::size_t(width) * options.components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

}  // namespace pallad::test

// JPEG through libjpeg. libjpeg reports a fatal error by calling error_exit,
// which must not return: it jumps back with longjmp. So every libjpeg call
// runs inside one of the small `run...` functions below, which hold the
// setjmp and no local that needs a destructor; their callers own the libjpeg
// state and the buffers, and release them however the run ended.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

#include "Decoders.h"
#include "base/ScopeExit.h"

namespace pallad::camera {

namespace {

// JPEG's own limit on a side.
constexpr int kMaxJpegSide = 65500;

struct JpegErrors {
    jpeg_error_mgr manager;  // first, so that libjpeg's pointer to it is one to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpOut(j_common_ptr info) noexcept {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are silent, except a picture that ends early: libjpeg would fill
// the rest with grey and call it decoded.
void onMessage(j_common_ptr info, int level) noexcept {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) jumpOut(info);
}

void installErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOut;
    errors.manager.emit_message = onMessage;
    errors.message[0] = '\0';
}

bool isCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// Picks the smallest M/8 output scale that is still at least `atLeast`; full
// size when none of the smaller ones is.
void chooseScale(jpeg_decompress_struct& info, PixelSize atLeast) {
    for (unsigned int eighths = 1; eighths < 8; ++eighths) {
        info.scale_num = eighths;
        info.scale_denom = 8;
        jpeg_calc_output_dimensions(&info);
        if (std::cmp_greater_equal(info.output_width, atLeast.width) &&
            std::cmp_greater_equal(info.output_height, atLeast.height)) {
            return;
        }
    }
    info.scale_num = 1;
    info.scale_denom = 1;
}

// CMYK comes out of libjpeg as four bytes a pixel, in place of RGBA. Adobe's
// encoders, which write nearly all CMYK JPEGs, store the inks inverted.
void cmykToRgba(std::vector<std::uint8_t>& pixels, bool inverted) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const auto ink = [&](std::size_t channel) {
            const int value = pixels[i + channel];
            return inverted ? value : 255 - value;
        };
        const int key = ink(3);
        for (std::size_t channel = 0; channel < 3; ++channel) {
            pixels[i + channel] = static_cast<std::uint8_t>((ink(channel) * key + 127) / 255);
        }
        pixels[i + 3] = 255;
    }
}

enum class JpegRun { Done, Failed, OverCap };

JpegRun runDecompress(jpeg_decompress_struct& info, JpegErrors& errors, std::span<const std::uint8_t> bytes,
                      const DecodeOptions& options, Decoded& decoded) {
    if (setjmp(errors.jump) != 0) return JpegRun::Failed;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    decoded.fullSize = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    if (detail::pixelCapRefusal(decoded.fullSize, options.maxPixels)) return JpegRun::OverCap;
    if (options.sizeOnly) return JpegRun::Done;
    if (options.atLeast) chooseScale(info, *options.atLeast);
    info.out_color_space = isCmyk(info.jpeg_color_space) ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);

    Bitmap& bitmap = decoded.bitmap;
    bitmap.width = static_cast<int>(info.output_width);
    bitmap.height = static_cast<int>(info.output_height);
    bitmap.rgba.resize(std::size_t(info.output_width) * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = bitmap.rgba.data() + std::size_t(info.output_scanline) * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (info.out_color_space == JCS_CMYK) cmykToRgba(bitmap.rgba, info.saw_Adobe_marker);
    jpeg_finish_decompress(&info);
    return JpegRun::Done;
}

bool runCompress(jpeg_compress_struct& info, JpegErrors& errors, const Bitmap& bitmap, int quality,
                 unsigned char*& buffer, unsigned long& size) {
    if (setjmp(errors.jump) != 0) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(bitmap.width);
    info.image_height = static_cast<JDIMENSION>(bitmap.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes rows as mutable pointers but only reads them.
        auto* row = const_cast<JSAMPLE*>(bitmap.rgba.data() + std::size_t(info.next_scanline) * bitmap.width * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

namespace detail {

DecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
    JpegErrors errors;
    installErrors(errors);
    jpeg_decompress_struct info{};
    info.err = &errors.manager;
    const ScopeExit release([&] { jpeg_destroy_decompress(&info); });

    Decoded decoded;
    switch (runDecompress(info, errors, bytes, options, decoded)) {
        case JpegRun::Done:
            return decoded;
        case JpegRun::OverCap:
            return *pixelCapRefusal(decoded.fullSize, options.maxPixels);
        case JpegRun::Failed:
            break;
    }
    return std::string("damaged JPEG: ") + errors.message;
}

}  // namespace detail

std::vector<std::uint8_t> encodeJpeg(const Bitmap& bitmap, int quality) {
    if (!hasPixels(bitmap) || bitmap.width > kMaxJpegSide || bitmap.height > kMaxJpegSide) return {};
    JpegErrors errors;
    installErrors(errors);
    jpeg_compress_struct info{};
    info.err = &errors.manager;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const ScopeExit release([&] {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    });
    if (!runCompress(info, errors, bitmap, std::clamp(quality, 0, 100), buffer, size)) return {};
    return {buffer, buffer + size};
}

}  // namespace pallad::camera

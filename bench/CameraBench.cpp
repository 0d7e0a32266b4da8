// Benchmarks of the camera plugin picking a 12-megapixel quality-92 JPEG from
// the library, from the call to its answer, each against a bare libjpeg-turbo
// program doing the same work (decode at the same scale, the same resampler,
// encode, write(2)):
//   camera-library-12mp            target 1024x768, quality 50, file result
//   camera-library-12mp-full-size  no target, quality 50, file result; an
//                                  unchanged library picture is encoded at
//                                  full quality whatever the quality asked,
//                                  so the baseline encodes at 100 too
//   camera-library-12mp-data-url   target 1024x768, quality 50, data URL
// Prints "<name>: pallad <value> pictures/s, baseline <value> pictures/s, ratio <r>".

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ImageCodec.h"
#include "ImageGeometry.h"
#include "ImageMetadata.h"
#include "PLDCamera.h"
#include "ScaledDrawing.h"
#include "Summary.h"
#include "base/Base64.h"
#include "core/PLDAppDataHome.h"
#include "platform/sim/SimMediaCapture.h"
#include "support/BareJpeg.h"
#include "support/PluginHarness.h"

namespace {

using namespace pallad;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ByteVector = std::vector<std::uint8_t>;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kRounds = 5;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A photograph-like picture: smooth gradients under fine noise, so that the
// entropy-coded data is as large as a camera's and not a flat run.
ByteVector cameraPicture() {
    camera::Bitmap bitmap{kWidth, kHeight, ByteVector(std::size_t(kWidth) * kHeight * 4)};
    std::minstd_rand noise(7);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            auto* pixel = &bitmap.rgba[(std::size_t(y) * kWidth + x) * 4];
            const int grain = int(noise() % 24);
            pixel[0] = std::uint8_t(x * 200 / kWidth + grain);
            pixel[1] = std::uint8_t(y * 200 / kHeight + grain);
            pixel[2] = std::uint8_t((x + y) % 256 / 2 + grain);
            pixel[3] = 255;
        }
    }
    const ByteVector jpeg = camera::encodeJpeg(bitmap, 92);
    // A camera's metadata, which a library pick keeps.
    camera::ImageMetadata metadata;
    metadata.setGps({48.85, 2.35, 35, 1'700'000'000});
    metadata.describeOutput({kWidth, kHeight}, true);
    auto written = metadata.writeInto(jpeg);
    return std::holds_alternative<ByteVector>(written) ? std::get<ByteVector>(written) : jpeg;
}

// What a bare program does for the same answer, with libjpeg-turbo directly.
class Baseline {
public:
    Baseline(const ByteVector& jpeg, fs::path output) : jpeg_(jpeg), output_(std::move(output)) {}

    // Decodes at the scale that covers the target (or full size), draws with
    // the same resampler, encodes at the plugin's quality and writes the file, or
    // Base64-encodes the bytes for a data URL.
    double run(std::optional<camera::PixelSize> target, int quality, bool dataURL) const {
        const auto start = Clock::now();
        camera::Bitmap decoded = decode(target);
        if (target) {
            const auto plan = camera::scaleToFitPlan({kWidth, kHeight}, target->width, target->height);
            decoded = camera::drawScaled(decoded, {kWidth, kHeight}, *plan);
        }
        const ByteVector encoded = encode(decoded, quality);
        if (dataURL) {
            const std::string url = "data:image/jpeg;base64," + base64Encode(encoded);
            if (url.size() < encoded.size()) std::fprintf(stderr, "the baseline's data URL is short\n");
        } else {
            const int fd = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (::write(fd, encoded.data(), encoded.size()) != static_cast<ssize_t>(encoded.size())) {
                std::fprintf(stderr, "the baseline's write failed\n");
            }
            ::close(fd);
        }
        return secondsSince(start);
    }

private:
    camera::Bitmap decode(std::optional<camera::PixelSize> target) const {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, jpeg_.data(), static_cast<unsigned long>(jpeg_.size()));
        jpeg_read_header(&info, TRUE);
        if (target) {
            for (unsigned eighths = 1; eighths <= 8; ++eighths) {
                info.scale_num = eighths;
                info.scale_denom = 8;
                jpeg_calc_output_dimensions(&info);
                if (int(info.output_width) >= target->width && int(info.output_height) >= target->height) break;
            }
        }
        info.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&info);
        camera::Bitmap bitmap{int(info.output_width), int(info.output_height),
                              ByteVector(std::size_t(info.output_width) * info.output_height * 4)};
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = bitmap.rgba.data() + std::size_t(info.output_scanline) * info.output_width * 4;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return bitmap;
    }

    // The encoder settings the plugin's answers use, so that only the
    // plugin's own overhead differs.
    static ByteVector encode(const camera::Bitmap& bitmap, int quality) {
        test::BareJpegOptions options;
        options.space = JCS_EXT_RGBA;
        options.components = 4;
        options.quality = quality;
        options.optimizeCoding = true;
        return test::bareJpeg(bitmap.width, bitmap.height, bitmap.rgba, options);
    }

    const ByteVector& jpeg_;
    fs::path output_;
};

class Bench {
public:
    explicit Bench(const ByteVector& jpeg)
        : root_(fs::temp_directory_path() / ("pallad-camera-bench-" + std::to_string(::getpid()))), jpeg_(jpeg) {
        PLDAppDataHome::setCurrent(PLDAppDataHome::open(root_));
        harness_.delegate->keepMessages = false;
    }
    ~Bench() {
        PLDAppDataHome::setCurrent(std::nullopt);
        std::error_code error;
        fs::remove_all(root_, error);
    }

    fs::path baselineOutput() const { return root_ / "baseline.jpg"; }

    // One takePicture from the library, answered by the picker with the
    // picture, timed until the answer has been sent.
    double plugin(std::optional<camera::PixelSize> target, bool dataURL) {
        sim_.mediaCapture().answers.push_back(platform::PickedMedia{platform::PickedMedia::Kind::Picture, jpeg_, {}, {}});
        Json arguments = Json::array({50, dataURL ? 0 : 1, 0, nullptr, nullptr, 0, 0, false, false, false, nullptr, 0});
        if (target) {
            arguments[3] = target->width;
            arguments[4] = target->height;
        }
        const auto start = Clock::now();
        const auto results = harness_.call("takePicture", arguments);
        const double seconds = secondsSince(start);
        if (results.size() != 1 || results[0].status() != PLDCommandStatus_OK) {
            std::fprintf(stderr, "the camera did not answer OK\n");
        }
        return seconds;
    }

private:
    platform::SimPlatform sim_;
    fs::path root_;
    const ByteVector& jpeg_;
    test::PluginHarness<PLDCamera> harness_{sim_};
};

}  // namespace

int main() {
    const ByteVector jpeg = cameraPicture();
    Bench bench(jpeg);
    const Baseline baseline(jpeg, bench.baselineOutput());
    const struct {
        const char* name;
        std::optional<camera::PixelSize> target;
        int encodedQuality;  // what the plugin's quality rule makes of quality 50
        bool dataURL;
    } cases[] = {
        {"camera-library-12mp", camera::PixelSize{1024, 768}, 50, false},
        {"camera-library-12mp-full-size", std::nullopt, 100, false},
        {"camera-library-12mp-data-url", camera::PixelSize{1024, 768}, 50, true},
    };
    for (const auto& c : cases) {
        const auto [ours, theirs] = bench::bestInTurn(
            kRounds, bench::Better::Lower, [&] { return bench.plugin(c.target, c.dataURL); },
            [&] { return baseline.run(c.target, c.encodedQuality, c.dataURL); });
        bench::printSummary(c.name, 1 / ours, 1 / theirs, "pictures/s");
    }
    return 0;
}

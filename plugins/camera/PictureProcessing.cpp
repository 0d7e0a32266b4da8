#include "PictureProcessing.h"

#include <cmath>

#include "ImageCodec.h"
#include "ImageGeometry.h"
#include "Orientation.h"
#include "ScaledDrawing.h"
#include "base/Base64.h"
#include "base/Log.h"

namespace pallad::camera {
namespace {

// Where the picture lands when it is scaled: the plan is made on the size
// the picture shows at, as the page thinks of it.
std::optional<DrawPlan> scalingPlan(const PLDPictureOptions& options, PixelSize shown) {
    if (!options.scales()) return std::nullopt;
    auto plan = options.cropToSize ? scaleAndCropPlan(shown, options.targetWidth, options.targetHeight)
                                   : scaleToFitPlan(shown, options.targetWidth, options.targetHeight);
    if (!plan) log("could not scale image");
    return plan;
}

// The smallest decode that still covers what the plan draws, in stored
// (unrotated) pixels.
std::optional<PixelSize> decodeAtLeast(const std::optional<DrawPlan>& plan, int orientation) {
    if (!plan) return std::nullopt;
    const PixelSize drawn{static_cast<int>(std::ceil(plan->width)), static_cast<int>(std::ceil(plan->height))};
    return orientedSize(drawn, orientation);
}

}  // namespace

std::variant<ProcessedPicture, std::string> processPicture(const PLDPictureOptions& options,
                                                          const platform::PickedMedia& media) {
    const auto& chosen = options.allowsEditing && media.editedBytes ? *media.editedBytes : media.bytes;
    if (options.encodingType != PLDPictureOptions::JPEG && options.encodingType != PLDPictureOptions::PNG) {
        return "unknown encoding type " + std::to_string(options.encodingType);
    }
    auto metadata = ImageMetadata::read(chosen);
    const int orientation = metadata ? metadata->orientation() : 1;

    // The picture's full size decides the plan, and how small it may be decoded.
    auto stored = readImageSize(chosen);
    if (auto* error = std::get_if<std::string>(&stored)) return *error;
    const PixelSize shown = orientedSize(std::get<PixelSize>(stored), orientation);
    const auto plan = scalingPlan(options, shown);

    auto decoded = decodeImage(chosen, {.atLeast = decodeAtLeast(plan, orientation)});
    if (auto* error = std::get_if<std::string>(&decoded)) return *error;
    // Always upright: pages show the pixels as they are, metadata or not.
    Bitmap picture = std::move(std::get<Decoded>(decoded).bitmap);
    if (orientation != 1) picture = orientUpright(picture, orientation);
    if (plan) picture = drawScaled(picture, shown, *plan);

    ProcessedPicture result;
    if (options.encodingType == PLDPictureOptions::PNG) {
        result.bytes = encodePng(picture);
        return result;
    }
    result.bytes = encodeJpeg(picture, options.jpegQuality());
    const bool library = options.sourceType == platform::MediaSource::PhotoLibrary;
    if (options.geotags() && !metadata) metadata = ImageMetadata();
    if ((library || options.geotags()) && metadata) {
        metadata->describeOutput({picture.width, picture.height}, true);
        result.metadata = std::move(metadata);
    }
    return result;
}

std::vector<std::uint8_t> withMetadata(const ProcessedPicture& picture) {
    if (!picture.metadata) return picture.bytes;
    auto written = picture.metadata->writeInto(picture.bytes);
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&written)) return std::move(*bytes);
    log("Camera: the picture's metadata could not be written: {}", std::get<std::string>(written));
    return picture.bytes;
}

std::string dataURL(const std::vector<std::uint8_t>& bytes, const std::string& mimeType) {
    return "data:" + mimeType + ";base64," + base64Encode(bytes);
}

}  // namespace pallad::camera

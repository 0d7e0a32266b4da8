/*
 * Turns the positional arguments of a takePicture call into typed options, and derives from them
 * the JPEG quality and the request for the picker. Arguments of the wrong type do not fail the
 * call: each falls back to a default, so later steps can rely on filled fields.
 */
#include "PLDPictureOptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Preferences.h"

namespace pallad {
namespace {

// A number read through its integer value, as the bridge's numbers are; text
// and other values take the default.
unsigned unsignedArgument(const PLDInvokedUrlCommand& command, std::size_t index, unsigned defaultValue) {
    const Json value = command.argumentAtIndex(index, nullptr);
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (!value.is_number()) return defaultValue;
    const double number = value.get<double>();
    // Checked before the cast, since converting an out-of-range double to unsigned is undefined.
    // So 2.9 gives 2, while -1 gives the default.
    if (!std::isfinite(number) || number < 0 || number > std::numeric_limits<unsigned>::max()) return defaultValue;
    return static_cast<unsigned>(number);
}

bool boolArgument(const PLDInvokedUrlCommand& command, std::size_t index) {
    const Json value = command.argumentAtIndex(index, nullptr);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return value.is_string() && platformTextToBool(value.get<std::string>());
}

}  // namespace

PLDPictureOptions PLDPictureOptions::fromCommand(const PLDInvokedUrlCommand& command) {
    PLDPictureOptions options;
    const Json quality = command.argumentAtIndex(0, nullptr);
    // 150 becomes 100 and -5 becomes 0; text keeps the initial 50.
    if (quality.is_number() && std::isfinite(quality.get<double>())) {
        options.quality = std::clamp(quality.get<double>(), 0.0, 100.0);
    }
    options.destinationType = unsignedArgument(command, 1, FileURI);
    options.sourceType = static_cast<platform::MediaSource>(unsignedArgument(command, 2, 1));
    const Json width = command.argumentAtIndex(3, nullptr);
    const Json height = command.argumentAtIndex(4, nullptr);
    // Both sides or none: a lone width or height does not scale.
    if (width.is_number() && height.is_number()) {
        options.targetWidth = static_cast<float>(width.get<double>());
        options.targetHeight = static_cast<float>(height.get<double>());
    }
    options.encodingType = unsignedArgument(command, 5, JPEG);
    options.mediaType = unsignedArgument(command, 6, Pictures);
    options.allowsEditing = boolArgument(command, 7);
    options.correctOrientation = boolArgument(command, 8);
    options.saveToPhotoAlbum = boolArgument(command, 9);
    const Json popover = command.argumentAtIndex(10, nullptr);
    if (popover.is_object()) options.popoverOptions = popover;
    options.cameraDirection = unsignedArgument(command, 11, 0);
    return options;
}

int PLDPictureOptions::jpegQuality() const {
    // A lone positive width already counts as a change here, although scales() needs both sides.
    // An untouched library picture at quality 50 is encoded at 100; the same one from the camera
    // at 50.
    const bool unchanged = !allowsEditing && targetWidth <= 0 && targetHeight <= 0 && !correctOrientation;
    if (unchanged && (quality == 100 || sourceType != platform::MediaSource::Camera)) return 100;
    // Rounds to the nearest whole percent, so 72.5 gives 73.
    return static_cast<int>(std::lround(quality));
}

platform::MediaRequest PLDPictureOptions::mediaRequest() const {
    platform::MediaRequest request;
    request.source = sourceType;
    request.allowsEditing = allowsEditing;
    // Any direction other than 1 means the rear camera.
    request.frontCamera = cameraDirection == 1;
    // The camera takes pictures only.
    if (sourceType != platform::MediaSource::Camera) {
        // An unknown media number falls through to pictures.
        request.kinds = mediaType == AllMedia ? platform::MediaKinds::All
                        : mediaType == Videos ? platform::MediaKinds::Videos
                                              : platform::MediaKinds::Pictures;
    }
    return request;
}

}  // namespace pallad

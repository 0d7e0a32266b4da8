#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ImageMetadata.h"
#include "PLDPictureOptions.h"
#include "platform/Camera.h"

namespace pallad::camera {

// A picture made ready for the page: encoded, upright, scaled as asked, and
// the metadata that goes with it, when any does.
struct ProcessedPicture {
    std::vector<std::uint8_t> bytes;
    std::optional<ImageMetadata> metadata;
};

// Chooses the edited or the taken picture, turns it upright, scales it
// (cropping or fitting) and encodes it as the options ask. The metadata kept
// is the library picture's own (brought up to date with the new pixels), or,
// for a camera picture that is to be geotagged, the picture's own or an empty
// set that the location is added to. An error text when the picture cannot
// be read or the encoding is unknown. Heavy: runs off the main thread.
std::variant<ProcessedPicture, std::string> processPicture(const PLDPictureOptions& options,
                                                          const platform::PickedMedia& media);

// The bytes to answer with: the encoded picture with its metadata written in,
// or as it is when it has none or the metadata cannot be written.
std::vector<std::uint8_t> withMetadata(const ProcessedPicture& picture);

// "data:<mime>;base64,<bytes>".
std::string dataURL(const std::vector<std::uint8_t>& bytes, const std::string& mimeType);

}  // namespace pallad::camera

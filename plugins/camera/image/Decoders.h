#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "ImageCodec.h"

// The per-format halves of decodeImage.
namespace pallad::camera::detail {

using DecodeResult = std::variant<Decoded, std::string>;

DecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
DecodeResult decodePng(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// The refusal for a picture whose full size exceeds the cap, if it does.
std::optional<std::string> pixelCapRefusal(PixelSize fullSize, std::uint64_t maxPixels);

}  // namespace pallad::camera::detail

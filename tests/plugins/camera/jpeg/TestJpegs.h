#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/ToolRun.h"

namespace pallad::camera::fixtures {

using test::runTool;
using test::ToolRun;

// A marker segment for the encoder to write into the header.
struct HeaderSegment {
    int marker = 0;  // APPn or COM code
    std::string payload;
};

// A real 8 × 8 baseline JPEG from libjpeg: SOI, the JFIF APP0 when asked,
// `segments` in order, the tables, SOF0, SOS, scan, EOI.
std::vector<std::uint8_t> encodedJpeg(bool withJfif, const std::vector<HeaderSegment>& segments = {});

// The payload of an EXIF APP1 from another writer: "Exif\0\0" and a TIFF
// header with an empty IFD0.
std::string foreignExifPayload();

// Writes `bytes` to a fresh file in the test's temporary folder.
std::filesystem::path writeTempFile(std::string_view name, const std::vector<std::uint8_t>& bytes);

}  // namespace pallad::camera::fixtures

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pallad::platform {

// What one read of an item gave: its bytes, or why there are none.
struct PhotoBytes {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> error;
};

// One item of the photo library, as its default representation.
struct PhotoAsset {
    std::string fileName;  // e.g. "IMG_0001.JPG"
    std::string mimeType;
    std::uint64_t size = 0;
    double date = 0;  // seconds since 1970
    // Up to `length` bytes from `offset`; fewer at the end. May block, so
    // never on the main thread.
    std::function<PhotoBytes(std::uint64_t offset, std::uint64_t length)> read;
};

// The answer to a lookup: the asset, or the error that stopped the library;
// neither when no item has the URL.
struct PhotoLibraryAnswer {
    std::shared_ptr<const PhotoAsset> asset;
    std::optional<std::string> error;
};

// The user's photo library, whose items are known by "assets-library://" URLs.
class PhotoLibrary {
public:
    virtual ~PhotoLibrary() = default;

    // Answers later, on a thread of the library's choosing; never inside the
    // call.
    virtual void assetForURL(const std::string& assetsLibraryURL,
                             std::function<void(PhotoLibraryAnswer)> completion) = 0;
};

}  // namespace pallad::platform

/*
 * An in-memory photo library: add() stores items by URL, and assetForURL() looks them up on the
 * background queue. A found asset carries a read function that serves ranges of its bytes. The
 * mutex guards the map, since adding and looking up can happen on different threads.
 */
#include "platform/sim/SimPhotoLibrary.h"

#include <algorithm>

#include "platform/Platform.h"

namespace pallad::platform {

void SimPhotoLibrary::add(const std::string& url, std::string fileName, std::string mimeType,
                          std::vector<std::uint8_t> bytes, double date) {
    // The read function shares ownership of the bytes, so they outlive a replacement of the map
    // entry.
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    auto asset = std::make_shared<PhotoAsset>();
    asset->fileName = std::move(fileName);
    asset->mimeType = std::move(mimeType);
    asset->size = shared->size();
    asset->date = date;
    asset->read = [this, shared](std::uint64_t offset, std::uint64_t length) -> PhotoBytes {
        if (unreadable) return {{}, "The photo library item could not be read"};
        // Both ends are clamped. With 10 bytes, offset 8 and length 5 give 2 bytes; offset 12
        // gives an empty result, not an error.
        const std::uint64_t from = std::min<std::uint64_t>(offset, shared->size());
        const std::uint64_t count = std::min<std::uint64_t>(length, shared->size() - from);
        const auto begin = shared->begin() + static_cast<std::ptrdiff_t>(from);
        return {{begin, begin + static_cast<std::ptrdiff_t>(count)}, std::nullopt};
    };
    std::lock_guard lock(mutex_);
    assets_[url] = std::move(asset);
}

void SimPhotoLibrary::assetForURL(const std::string& assetsLibraryURL,
                                  std::function<void(PhotoLibraryAnswer)> completion) {
    backgroundQueue().dispatch("photo library answer", [this, assetsLibraryURL, completion = std::move(completion)] {
        if (denied) {
            completion({nullptr, "Access to the photo library was denied"});
            return;
        }
        std::shared_ptr<const PhotoAsset> asset;
        {
            std::lock_guard lock(mutex_);
            if (auto it = assets_.find(assetsLibraryURL); it != assets_.end()) asset = it->second;
        }
        // Called after the lock is released, so the completion may call add(). An unknown URL
        // yields a null asset without an error.
        completion({std::move(asset), std::nullopt});
    });
}

}  // namespace pallad::platform

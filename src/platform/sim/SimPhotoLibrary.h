#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PhotoLibrary.h"

namespace pallad::platform {

// A photo library that a test fills with items. Answers on the background
// queue, so the simulated platform must outlive the look-ups it starts.
class SimPhotoLibrary final : public PhotoLibrary {
public:
    void add(const std::string& url, std::string fileName, std::string mimeType, std::vector<std::uint8_t> bytes,
             double date);

    void assetForURL(const std::string& assetsLibraryURL,
                     std::function<void(PhotoLibraryAnswer)> completion) override;

    // Every look-up fails, as when the user has refused access.
    std::atomic<bool> denied = false;
    // Every read of a found item fails, as when its file went bad after the
    // look-up.
    std::atomic<bool> unreadable = false;

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const PhotoAsset>> assets_;
};

}  // namespace pallad::platform

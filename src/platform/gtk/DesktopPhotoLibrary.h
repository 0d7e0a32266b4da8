#pragma once

#include <filesystem>
#include <string>

#include "platform/PhotoLibrary.h"

namespace pallad::platform {

// The user's pictures folder as the photo library: every regular file inside
// it is an item, named by its path relative to the folder. Nothing outside
// the folder is ever served, whatever the URL says and wherever a symbolic
// link points. Answers on the background queue.
class DesktopPhotoLibrary final : public PhotoLibrary {
public:
    // The XDG pictures folder, or ~/Pictures when none is set.
    DesktopPhotoLibrary();
    // The XDG pictures folder, or ~/Pictures when none is set.
    static std::filesystem::path picturesFolder();
    explicit DesktopPhotoLibrary(std::filesystem::path folder);

    // "assets-library://asset/asset.<EXT>?id=<relative path>&ext=<EXT>", the
    // path percent-encoded, "/" included.
    static std::string urlForPicture(const std::string& relativePath);

    void assetForURL(const std::string& assetsLibraryURL,
                     std::function<void(PhotoLibraryAnswer)> completion) override;

private:
    std::filesystem::path folder_;
};

}  // namespace pallad::platform

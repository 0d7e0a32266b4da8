#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/Camera.h"

typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace pallad::platform {

// The desktop's pictures: the library and the saved-photos album are the
// user's pictures folder, picked from with the desktop's own file chooser;
// the camera is the first video capture device, taken a picture with at once
// through a GStreamer pipeline. A machine without such a device has no
// camera. Nothing on the desktop asks the user for access: files the user
// picks are theirs, and a device the app cannot open counts as denied.
class DesktopMediaCapture final : public MediaCapture {
public:
    // `album`: where saved pictures go and the chooser starts; `devices`: where
    // video devices are looked for.
    DesktopMediaCapture(std::filesystem::path album, std::filesystem::path devices = "/dev");
    ~DesktopMediaCapture() override;

    bool isSourceAvailable(MediaSource source) override;
    AccessStatus cameraAccess() override;
    void requestCameraAccess(std::function<void(bool granted)> completion) override;
    AccessStatus photoLibraryAccess() override { return AccessStatus::Authorized; }
    void requestPhotoLibraryAccess(std::function<void(AccessStatus)> completion) override;
    void present(const MediaRequest& request, std::function<void(std::optional<PickedMedia>)> completion) override;
    void saveToAlbum(std::vector<std::uint8_t> bytes, std::string extension,
                     std::function<void(std::optional<std::string> error)> completion) override;
    // The desktop has no per-app access settings: logged.
    void openAccessSettings() override;

    // For runs nobody watches: every picker answers with `file` as if the
    // user had chosen it, without showing the chooser.
    void answerPickersWith(std::filesystem::path file) { automaticChoice_ = std::move(file); }

    // The first video capture device under `devices`, when there is one.
    static std::optional<std::filesystem::path> captureDevice(const std::filesystem::path& devices);

private:
    void choose(const MediaRequest& request);
    void capture();
    void answerWithFile(const std::filesystem::path& file);
    void finish(std::optional<PickedMedia> media);
    static void chooserResponded(GtkFileChooserNative* chooser, int response, void* self) noexcept;

    std::filesystem::path album_;
    std::filesystem::path devices_;
    std::optional<std::filesystem::path> automaticChoice_;
    GtkFileChooserNative* chooser_ = nullptr;
    std::function<void(std::optional<PickedMedia>)> completion_;
    // Tells a capture that ends after its request was replaced not to answer.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace pallad::platform

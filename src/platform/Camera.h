#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pallad::platform {

// Where a picture comes from; the numbers are the ones pages send.
enum class MediaSource : int { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// Whether the user let the app use the camera or the photo library; the
// numbers are the platform's.
enum class AccessStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// What the picker offers.
enum class MediaKinds { Pictures, Videos, All };

// What the picker or the camera is shown for.
struct MediaRequest {
    MediaSource source = MediaSource::Camera;
    MediaKinds kinds = MediaKinds::Pictures;
    bool allowsEditing = false;
    bool frontCamera = false;
};

// What the user took or picked.
struct PickedMedia {
    enum class Kind { Picture, Video };
    Kind kind = Kind::Picture;
    // A picture's encoded bytes as stored, with its own metadata.
    std::vector<std::uint8_t> bytes;
    // The picture as the user cropped it in the picker, when editing was
    // allowed and done.
    std::optional<std::vector<std::uint8_t>> editedBytes;
    // A video's file.
    std::filesystem::path file;
};

// The camera, the photo-library picker and the saved-photos album, all
// shown over the application. Main thread only; completions run on the
// main thread, later, never inside the call.
class MediaCapture {
public:
    virtual ~MediaCapture() = default;

    virtual bool isSourceAvailable(MediaSource source) = 0;

    virtual AccessStatus cameraAccess() = 0;
    virtual void requestCameraAccess(std::function<void(bool granted)> completion) = 0;
    virtual AccessStatus photoLibraryAccess() = 0;
    virtual void requestPhotoLibraryAccess(std::function<void(AccessStatus)> completion) = 0;

    // Shows the picker or the camera; the completion gets what the user chose,
    // or nothing when the user cancelled. A picker that is still up is
    // cancelled first (its completion gets nothing).
    virtual void present(const MediaRequest& request, std::function<void(std::optional<PickedMedia>)> completion) = 0;

    // Adds a picture to the saved-photos album as a new item (never in place
    // of one); the completion gets an error text, or nothing.
    virtual void saveToAlbum(std::vector<std::uint8_t> bytes, std::string extension,
                             std::function<void(std::optional<std::string> error)> completion) = 0;

    // Shows where the user changes the app's access rights.
    virtual void openAccessSettings() = 0;
};

// Where the device is.
struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude;  // metres, when known
    double timestamp = 0;            // seconds since 1970, UTC
};

// The device's position, one fix at a time.
class Location {
public:
    virtual ~Location() = default;
    // The first fix, or nothing when none can be had; exactly once, on the
    // main thread, later. Waits at most `timeoutSeconds`.
    virtual void requestFix(double timeoutSeconds, std::function<void(std::optional<LocationFix>)> completion) = 0;
};

}  // namespace pallad::platform

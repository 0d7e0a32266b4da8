#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Camera.h"

namespace pallad::platform {

// A camera, picker and album that a test scripts: which sources exist, the
// access states and how each request is answered, and what was shown and
// saved. Every answer comes on a later turn of the main queue.
class SimMediaCapture final : public MediaCapture {
public:
    bool isSourceAvailable(MediaSource source) override;
    AccessStatus cameraAccess() override { return cameraStatus; }
    void requestCameraAccess(std::function<void(bool granted)> completion) override;
    AccessStatus photoLibraryAccess() override { return libraryStatus; }
    void requestPhotoLibraryAccess(std::function<void(AccessStatus)> completion) override;
    void present(const MediaRequest& request, std::function<void(std::optional<PickedMedia>)> completion) override;
    void saveToAlbum(std::vector<std::uint8_t> bytes, std::string extension,
                     std::function<void(std::optional<std::string> error)> completion) override;
    void openAccessSettings() override { ++settingsOpened; }

    std::vector<MediaSource> availableSources{MediaSource::PhotoLibrary, MediaSource::Camera,
                                              MediaSource::SavedPhotosAlbum};
    AccessStatus cameraStatus = AccessStatus::Authorized;
    AccessStatus libraryStatus = AccessStatus::Authorized;
    // What a request for access turns the status into.
    AccessStatus cameraAnswer = AccessStatus::Authorized;
    AccessStatus libraryAnswer = AccessStatus::Authorized;
    int cameraAccessRequests = 0;
    int libraryAccessRequests = 0;
    int settingsOpened = 0;

    // The next shown picker answers with the first of these (nothing: the
    // user cancelled); with none queued the picker stays up until answer().
    std::deque<std::optional<PickedMedia>> answers;
    // Answers the picker that is up.
    void answer(std::optional<PickedMedia> media);
    bool pickerShown() const { return pending_.has_value(); }
    std::vector<MediaRequest> requests;

    // Saved pictures, and the error every save answers with when set.
    std::vector<std::pair<std::vector<std::uint8_t>, std::string>> album;
    std::optional<std::string> saveError;

private:
    std::optional<std::function<void(std::optional<PickedMedia>)>> pending_;
};

// A location a test scripts: the fix every request gets (nothing: none can
// be had), or, when held, no answer until deliver().
class SimLocation final : public Location {
public:
    void requestFix(double timeoutSeconds, std::function<void(std::optional<LocationFix>)> completion) override;

    std::optional<LocationFix> fix;
    bool hold = false;
    std::vector<double> timeouts;
    // Answers the held requests with `fix`.
    void deliver();

private:
    std::vector<std::function<void(std::optional<LocationFix>)>> held_;
};

}  // namespace pallad::platform

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PLDPictureOptions.h"
#include "core/PLDPlugin.h"
#include "platform/Camera.h"

namespace pallad {

// Takes a picture or a video with the camera, or picks one from the photo
// library, and answers it as a file URL in the app's temporary folder or as a
// data URL. One picker is up at a time: a new request cancels the one before,
// which is answered as cancelled.
class PLDCamera final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDCamera";

    PLDCamera();

    void takePicture(const PLDInvokedUrlCommand& command);
    void cleanup(const PLDInvokedUrlCommand& command);
    // The desktop shows no popover; the command is taken and does nothing.
    void repositionPopover(const PLDInvokedUrlCommand& command);

    // How long a geotagged picture waits for the location before it is
    // answered without one.
    static constexpr double kLocationTimeoutSeconds = 15;

private:
    // One takePicture call, from its options to its one answer.
    struct Operation {
        PLDPictureOptions options;
        PLDResultSender answer;
    };

    void requestAccessAndShow(Operation operation);
    void showPicker(Operation operation);
    void refuseAccess(Operation operation, bool camera);
    void pickerDidFinish(Operation operation, std::optional<platform::PickedMedia> media);
    void answerVideo(const Operation& operation, const platform::PickedMedia& media);
    void answerPicture(Operation operation, platform::PickedMedia media);
    // On the main queue, once the picture is ready (and located when asked).
    void deliverPicture(const Operation& operation, const struct PictureOutcome& outcome);
    void finish(const Operation& operation, const PLDPluginResult& result);

    std::string fileURL(const std::string& path) const;
    bool usesGeolocation() const;

    // The requests waiting for the open notice of refused access, to the
    // photo library [0] and to the camera [1].
    std::vector<Operation> refusalsWaiting_[2];
};

}  // namespace pallad

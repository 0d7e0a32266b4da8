/*
 * Carries a takePicture call from its arguments to its answer through a chain of callbacks. The
 * options and the answer sender travel together as one Operation: access is settled first, then
 * the picker runs, then a video is copied or a picture is processed in the background and
 * delivered on the main queue. Errors and results alike leave through finish, which sends the
 * answer and clears the pending flag. Callbacks hold a shared pointer to the plugin, so it
 * outlives the wait. The cleanup action later deletes the temporary files these answers point to.
 */
#include "PLDCamera.h"

#include <chrono>
#include <utility>
#include <variant>

#include "CameraFiles.h"
#include "PictureProcessing.h"
#include "base/Log.h"
#include "base/URL.h"
#include "core/MainBundleText.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDCommandDelegate.h"
#include "core/Preferences.h"
#include "platform/Platform.h"

namespace pallad {

// What the background work made of a picture.
struct PictureOutcome {
    // Either the encoded picture or the error text; deliverPicture tells a failure by which of the
    // two is held.
    std::variant<camera::ProcessedPicture, std::string> picture;
};

namespace {

constexpr const char* kNoImageSelected = "No Image Selected";
constexpr const char* kNoAccess = "has no access to camera";

PLDPluginResult errorResult(const std::string& message) {
    return PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR, message);
}

PLDPluginResult ioErrorResult(const std::string& message) {
    return PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_IO_EXCEPTION, message);
}

std::int64_t secondsSince1970() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Empty when there is no current data home. A picture or video is then answered with an I/O error,
// while cleanup takes it as nothing to delete.
std::optional<std::filesystem::path> tempFolder() {
    const auto* home = PLDAppDataHome::current();
    return home ? std::optional(home->tmp()) : std::nullopt;
}

}  // namespace

PLDCamera::PLDCamera() : PLDPlugin(kClassName) {
    addAction("takePicture", &PLDCamera::takePicture);
    addAction("cleanup", &PLDCamera::cleanup);
    addAction("repositionPopover", &PLDCamera::repositionPopover);
}

// Read as the platform reads text, straight from the preferences.
bool PLDCamera::usesGeolocation() const {
    auto delegate = commandDelegate();
    // A missing delegate or setting, or a value that is neither boolean nor text, counts as off.
    const auto value = delegate ? palladSettingForKey(delegate->settings(), "CameraUsesGeolocation") : std::nullopt;
    if (value && value->is_boolean()) return value->get<bool>();
    return value && value->is_string() && platformTextToBool(value->get<std::string>());
}

void PLDCamera::takePicture(const PLDInvokedUrlCommand& command) {
    // Set before any step that can finish, because finish clears it; showPicker clears it too once
    // the picker is up.
    setHasPendingOperation(true);
    Operation operation{PLDPictureOptions::fromCommand(command), resultSender(command)};
    // The page's arguments do not carry this, so it must be filled in before the operation is
    // copied into callbacks: geotags() depends on it all the way to delivery.
    operation.options.usesGeolocation = usesGeolocation();
    auto* capture = platform::mediaCaptureIfInstalled();
    // The later steps use the capture service without a null check and rely on this one. A source
    // number that the platform does not know also ends here.
    if (!capture || !capture->isSourceAvailable(operation.options.sourceType)) {
        log("Camera.getPicture: source type {} not available.", static_cast<unsigned>(operation.options.sourceType));
        finish(operation, errorResult("No camera available"));
        return;
    }
    requestAccessAndShow(std::move(operation));
}

// Each step runs on the main thread: the platform answers access requests
// and the picker there.
void PLDCamera::requestAccessAndShow(Operation operation) {
    auto& capture = *platform::mediaCaptureIfInstalled();
    // The callbacks below may run long after this method returns; the shared pointer keeps the
    // plugin alive until then.
    auto self = std::static_pointer_cast<PLDCamera>(shared_from_this());
    if (operation.options.sourceType == platform::MediaSource::Camera) {
        // The lambda is mutable so that its own copy of the operation can be moved on to the next
        // step.
        capture.requestCameraAccess([self, operation](bool granted) mutable {
            if (granted) self->showPicker(std::move(operation));
            else self->refuseAccess(std::move(operation), true);
        });
        return;
    }
    // For the library the known status is read first, and the user is asked only while it is
    // undetermined. Any settled status other than Authorized is a refusal.
    const auto status = capture.photoLibraryAccess();
    if (status != platform::AccessStatus::NotDetermined) {
        if (status == platform::AccessStatus::Authorized) showPicker(std::move(operation));
        else refuseAccess(std::move(operation), false);
        return;
    }
    capture.requestPhotoLibraryAccess([self, operation](platform::AccessStatus answer) mutable {
        if (answer == platform::AccessStatus::Authorized) self->showPicker(std::move(operation));
        else self->refuseAccess(std::move(operation), false);
    });
}

void PLDCamera::refuseAccess(Operation operation, bool camera) {
    // One notice per kind of access at a time: a refusal while it is up is
    // answered with it.
    auto& waiting = refusalsWaiting_[camera ? 1 : 0];
    // The operation is queued before the size is looked at: the first refusal makes the size 1 and
    // opens the notice, a second makes it 2 and just waits for that notice to close.
    waiting.push_back(std::move(operation));
    if (waiting.size() > 1) return;
    const std::string message =
        camera ? "Access to the camera has been prohibited; please enable it in the Settings app to continue."
               : "Access to the camera roll has been prohibited; please enable it in the Settings to continue.";
    auto self = std::static_pointer_cast<PLDCamera>(shared_from_this());
    platform::alerts().present(
        {mainBundleDisplayName(),
         mainBundleLocalizedString(message),
         {{mainBundleLocalizedString("OK"), false}, {mainBundleLocalizedString("Settings"), false}},
         std::nullopt},
        [self, camera](platform::AlertAnswer answer) {
            // Buttons are counted from 0 in the order given above, so 1 is Settings. Whatever the
            // answer, the waiting requests are then refused; the page has to call again after
            // access is granted.
            if (answer.button == 1) {
                if (auto* capture = platform::mediaCaptureIfInstalled()) capture->openAccessSettings();
            }
            // The list is emptied before the answers go out, so a refusal that arrives meanwhile
            // starts a fresh list and opens its own notice instead of changing the one being
            // walked.
            for (const auto& refused : std::exchange(self->refusalsWaiting_[camera ? 1 : 0], {})) {
                self->finish(refused, errorResult(kNoAccess));
            }
        });
}

void PLDCamera::showPicker(Operation operation) {
    auto self = std::static_pointer_cast<PLDCamera>(shared_from_this());
    const auto request = operation.options.mediaRequest();
    platform::mediaCaptureIfInstalled()->present(
        request, [self, operation](std::optional<platform::PickedMedia> media) mutable {
            self->pickerDidFinish(std::move(operation), std::move(media));
        });
    // The picker is up: the app may be suspended behind it.
    setHasPendingOperation(false);
}

void PLDCamera::pickerDidFinish(Operation operation, std::optional<platform::PickedMedia> media) {
    if (!media) {
        // No media means either a cancelled picker or a camera without access. The status is read
        // again here to tell the two apart, since access may have changed since it was granted.
        const bool cameraRefused = operation.options.sourceType == platform::MediaSource::Camera &&
                                   platform::mediaCaptureIfInstalled()->cameraAccess() != platform::AccessStatus::Authorized;
        finish(operation, errorResult(cameraRefused ? kNoAccess : kNoImageSelected));
        return;
    }
    if (media->kind == platform::PickedMedia::Kind::Video) {
        answerVideo(operation, *media);
        return;
    }
    answerPicture(std::move(operation), std::move(*media));
}

void PLDCamera::answerVideo(const Operation& operation, const platform::PickedMedia& media) {
    const auto folder = tempFolder();
    if (!folder) {
        finish(operation, ioErrorResult("The app has no temporary folder"));
        return;
    }
    // The video is copied rather than answered at its own path: the copy gets the temporary
    // prefix, so cleanup finds it and the picked file is left alone.
    auto copied = camera::copyToNewTempFile(*folder, media.file, secondsSince1970());
    if (auto* error = std::get_if<std::string>(&copied)) {
        finish(operation, ioErrorResult(*error));
        return;
    }
    finish(operation, PLDPluginResult::resultWithStatusMessageAsString(
                          PLDCommandStatus_OK, fileURL(std::get<std::filesystem::path>(copied).string())));
}

// Decoding, scaling and encoding run on the background queue; the answer,
// after the location when one is asked for, on the main queue.
void PLDCamera::answerPicture(Operation operation, platform::PickedMedia media) {
    auto self = std::static_pointer_cast<PLDCamera>(shared_from_this());
    platform::backgroundQueue().dispatch("camera: process the picture", [self, operation, media = std::move(media)] {
        // Held by shared pointer because two more callbacks need it: the picture is not copied on
        // the way, and pointers into it stay valid while one of them holds it.
        auto outcome = std::make_shared<PictureOutcome>(PictureOutcome{camera::processPicture(operation.options, media)});
        platform::mainQueue().post("camera: answer the picture", [self, operation, outcome] {
            // Points into the shared outcome, which is why the location callback below captures
            // outcome along with picture.
            auto* picture = std::get_if<camera::ProcessedPicture>(&outcome->picture);
            auto* location = platform::locationIfInstalled();
            // There is nothing to wait for when processing failed, when no geotag is asked for, or
            // when no location service is installed.
            if (!picture || !operation.options.geotags() || !location) {
                self->deliverPicture(operation, *outcome);
                return;
            }
            location->requestFix(kLocationTimeoutSeconds,
                                 [self, operation, outcome, picture](std::optional<platform::LocationFix> fix) {
                                     // Without a fix the picture is still delivered, only without
                                     // a position. Metadata is absent for PNG output, hence the
                                     // second test. The position has to be set before
                                     // deliverPicture, which writes the metadata into the bytes.
                                     if (fix && picture->metadata) {
                                         picture->metadata->setGps({fix->latitude, fix->longitude, fix->altitude,
                                                                    fix->timestamp});
                                     }
                                     self->deliverPicture(operation, *outcome);
                                 });
        });
    });
}

void PLDCamera::deliverPicture(const Operation& operation, const PictureOutcome& outcome) {
    const auto* picture = std::get_if<camera::ProcessedPicture>(&outcome.picture);
    if (!picture) {
        log("Camera: the picture could not be processed: {}", std::get<std::string>(outcome.picture));
        finish(operation, errorResult(std::get<std::string>(outcome.picture)));
        return;
    }
    const auto& options = operation.options;
    // Saving runs beside the answer: a failure is only logged, and the page still gets its
    // picture. The album receives the encoded bytes without the separately kept metadata.
    if (options.saveToPhotoAlbum) {
        platform::mediaCaptureIfInstalled()->saveToAlbum(picture->bytes, options.fileExtension(),
                                                         [](std::optional<std::string> error) {
                                                             if (error) log("Camera: saving to the album failed: {}", *error);
                                                         });
    }
    // A data URL carries metadata only when geotagged, so a library picture answered this way goes
    // without it. Every destination other than DataURL, unknown numbers included, falls through to
    // the file below.
    if (options.answersDataURL()) {
        const auto bytes = options.geotags() ? camera::withMetadata(*picture) : picture->bytes;
        finish(operation, PLDPluginResult::resultWithStatusMessageAsString(
                              PLDCommandStatus_OK, camera::dataURL(bytes, options.mimeType())));
        return;
    }
    const auto folder = tempFolder();
    if (!folder) {
        finish(operation, ioErrorResult("The app has no temporary folder"));
        return;
    }
    // Gives the plain encoded bytes when there is no metadata or when it cannot be written, so a
    // metadata problem does not cost the page its picture.
    const auto bytes = camera::withMetadata(*picture);
    auto written = camera::writeNewTempFile(*folder, bytes, options.fileExtension(), secondsSince1970());
    if (auto* error = std::get_if<std::string>(&written)) {
        finish(operation, ioErrorResult(*error));
        return;
    }
    finish(operation, PLDPluginResult::resultWithStatusMessageAsString(
                          PLDCommandStatus_OK, fileURL(std::get<std::filesystem::path>(written).string())));
}

// The one place where an operation's sender is called. Each path must reach it once and return
// right after, or the page would get a second answer.
void PLDCamera::finish(const Operation& operation, const PLDPluginResult& result) {
    operation.answer(result);
    setHasPendingOperation(false);
}

std::string PLDCamera::fileURL(const std::string& path) const {
    const std::string url = URL::fileURL(path).absoluteString();
    auto delegate = commandDelegate();
    // The delegate may supply a function that rewrites file URLs for the page; without a delegate
    // or such a function the plain file URL is answered.
    auto transformer = delegate ? delegate->urlTransformer() : nullptr;
    return transformer ? transformer(url) : url;
}

void PLDCamera::cleanup(const PLDInvokedUrlCommand& command) {
    const auto folder = tempFolder();
    const auto failures = folder ? camera::deleteTempFiles(*folder)
                                 : std::vector<std::pair<std::filesystem::path, std::string>>{};
    // The log names each path that stayed, while the page gets one general error. Files already
    // deleted stay deleted even when others fail.
    for (const auto& [path, error] : failures) log("Failed to delete: {} (error: {})", path.string(), error);
    resultSender(command)(failures.empty() ? PLDPluginResult::resultWithStatus(PLDCommandStatus_OK)
                                           : ioErrorResult("One or more files failed to be deleted."));
}

void PLDCamera::repositionPopover(const PLDInvokedUrlCommand&) {}

}  // namespace pallad

/*
 * Simulates the camera, media picker, album and location service from values a test sets
 * beforehand. Requests are recorded, and scripted answers are posted to the main queue, whereas
 * answer() and deliver() run the waiting completions directly. One picker at most is pending at a
 * time, while held location requests pile up until they are delivered.
 */
#include "platform/sim/SimMediaCapture.h"

#include <algorithm>

#include "platform/Platform.h"

namespace pallad::platform {
namespace {

// Answers come later, as the platform's own do.
void later(const char* label, std::function<void()> answer) { mainQueue().post(label, std::move(answer)); }

}  // namespace

bool SimMediaCapture::isSourceAvailable(MediaSource source) {
    return std::find(availableSources.begin(), availableSources.end(), source) != availableSources.end();
}

void SimMediaCapture::requestCameraAccess(std::function<void(bool granted)> completion) {
    ++cameraAccessRequests;
    // Only an undecided status takes the scripted answer; once denied or authorized, asking again
    // changes nothing.
    if (cameraStatus == AccessStatus::NotDetermined) cameraStatus = cameraAnswer;
    later("camera access answer", [this, completion = std::move(completion)] {
        // The status is read when the answer runs, so a change made in between is what the caller
        // learns.
        completion(cameraStatus == AccessStatus::Authorized);
    });
}

void SimMediaCapture::requestPhotoLibraryAccess(std::function<void(AccessStatus)> completion) {
    ++libraryAccessRequests;
    if (libraryStatus == AccessStatus::NotDetermined) libraryStatus = libraryAnswer;
    later("photo library access answer", [this, completion = std::move(completion)] { completion(libraryStatus); });
}

void SimMediaCapture::present(const MediaRequest& request,
                              std::function<void(std::optional<PickedMedia>)> completion) {
    requests.push_back(request);
    // A picker that is up is cancelled by the next one.
    answer(std::nullopt);
    // Stored only after the previous picker was cancelled; in the other order the new completion
    // would receive that cancellation.
    pending_ = std::move(completion);
    if (answers.empty()) return;
    auto media = std::move(answers.front());
    answers.pop_front();
    later("picker answer", [this, media = std::move(media)]() mutable { answer(std::move(media)); });
}

void SimMediaCapture::answer(std::optional<PickedMedia> media) {
    if (!pending_) return;
    // Taken out and reset before the call, so the completion can present another picker without
    // its new pending entry being wiped.
    auto completion = std::move(*pending_);
    pending_.reset();
    completion(std::move(media));
}

void SimMediaCapture::saveToAlbum(std::vector<std::uint8_t> bytes, std::string extension,
                                  std::function<void(std::optional<std::string> error)> completion) {
    // A failing save leaves the album as it was.
    if (!saveError) album.emplace_back(std::move(bytes), std::move(extension));
    later("album save answer", [error = saveError, completion = std::move(completion)] { completion(error); });
}

void SimLocation::requestFix(double timeoutSeconds, std::function<void(std::optional<LocationFix>)> completion) {
    timeouts.push_back(timeoutSeconds);
    if (hold) {
        held_.push_back(std::move(completion));
        return;
    }
    // Here the fix is copied at request time, while deliver() uses the value current at delivery.
    later("location answer", [fix = fix, completion = std::move(completion)] { completion(fix); });
}

void SimLocation::deliver() {
    // Emptying the list first means that a completion which asks again while hold is set waits for
    // the next deliver().
    auto held = std::move(held_);
    held_.clear();
    for (auto& completion : held) completion(fix);
}

}  // namespace pallad::platform

/*
 * Lets the user choose a picture or video or take a picture, and saves pictures to an album
 * directory. `present` ends any request still up, then goes on to `capture` or `choose`; both lead
 * to `finish`, which gives the answer. Blocking work runs on the background queue and posts its
 * result to the main queue. Such work holds a weak pointer to `generation_`, which `finish`
 * replaces, so a result that comes too late is dropped. Saving stands apart from this and answers
 * through its own completion.
 */
#include "platform/gtk/DesktopMediaCapture.h"

#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtk/gtk.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "base/CBoundary.h"
#include "base/Files.h"
#include "base/Log.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopApplication.h"
#include "platform/gtk/GlibHandles.h"

namespace pallad::platform {
namespace {

namespace fs = std::filesystem;

// Whether `device` is a video capture device; `openable` tells whether this
// process may use it.
bool isCaptureDevice(const fs::path& device, bool* openable) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A device node we may not open still is one: access is denied.
        *openable = false;
        // Other errors, such as a node with no device behind it, mean that there is no camera
        // here.
        return errno == EACCES || errno == EPERM;
    }
    // `device_caps` describes this very node, while `capabilities` covers the whole device. A
    // camera may have a second node for metadata only, which the first field rules out; drivers
    // that leave it zero are judged by the second.
    v4l2_capability capability{};
    const bool capture = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0 &&
                         ((capability.device_caps ? capability.device_caps : capability.capabilities) &
                          V4L2_CAP_VIDEO_CAPTURE) != 0;
    ::close(fd);
    *openable = true;
    return capture;
}

// `openable` tells of the device returned. With no device found it holds whatever the last
// candidate left there, so callers look at the result first.
std::optional<fs::path> firstCaptureDevice(const fs::path& devices, bool* openable) {
    std::error_code error;
    std::vector<fs::path> candidates;
    // With the error code a missing directory gives an empty walk, not an exception.
    for (const auto& entry : fs::directory_iterator(devices, error)) {
        if (entry.path().filename().string().starts_with("video")) candidates.push_back(entry.path());
    }
    // A directory is read in no fixed order; sorting makes the choice repeatable. The order is
    // that of text, so "video10" comes before "video2".
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        // A device that may not be opened also ends the search, which is how `cameraAccess` comes
        // to report a denial.
        if (isCaptureDevice(candidate, openable)) return candidate;
    }
    return std::nullopt;
}

bool isVideoFile(const fs::path& file) {
    // No content is passed, so the guess rests on the file's name alone.
    GCharHolder type(g_content_type_guess(file.c_str(), nullptr, 0, nullptr));
    return type && g_content_type_is_a(type.get(), "video/*");
}

// A few frames pass first, so the camera has set its exposure; the last one
// is the picture. Blocks: runs on the background queue.
std::variant<std::vector<std::uint8_t>, std::string> captureJpeg(const fs::path& device) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GError* rawError = nullptr;
    // The source ends the stream after ten frames, and that is what ends the loop below. With
    // `sync=false` the sink hands frames over without waiting for their time on the clock.
    const std::string description = "v4l2src device=\"" + device.string() +
                                    "\" num-buffers=10 ! videoconvert ! jpegenc quality=95 ! appsink name=frames sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), &rawError);
    const GErrorHolder error(rawError);
    if (!pipeline) return std::string("cannot build the capture pipeline: ") + (error ? error->message : "unknown");
    const GObjectRef<GstElement> owned(pipeline);
    const GObjectRef<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline), "frames"));
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // GStreamer wants a pipeline back in the NULL state before its last reference goes, here
        // as well as after the loop.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        return std::string("the camera could not be started");
    }
    std::vector<std::uint8_t> last;
    // Blocks until a frame arrives and gives null at the end of the stream.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink.get()))) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // Copied because the mapped memory is valid only until the unmap. Each frame replaces
            // the one before, so the last one remains.
            last.assign(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    // A stream that breaks off before its first frame ends up here too.
    if (last.empty()) return std::string("the camera gave no picture");
    return last;
}

std::string albumStem() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The stem takes 19 characters and a terminator: 4 for "IMG_", 8 for the day, 1 for the
    // underscore and 6 for the time. 14:07:09 local time ends it with "_140709".
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "IMG_%Y%m%d_%H%M%S", &local);
    return stamp;
}

}  // namespace

DesktopMediaCapture::DesktopMediaCapture(fs::path album, fs::path devices)
    : album_(std::move(album)), devices_(std::move(devices)) {}

// The handler goes first, so that closing the dialog cannot call into an object being destroyed.
// The completion of a request still up is not called. Work in flight finds its generation expired
// and leaves `this` alone.
DesktopMediaCapture::~DesktopMediaCapture() {
    if (!chooser_) return;
    g_signal_handlers_disconnect_by_data(chooser_, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_));
    g_object_unref(chooser_);
}

std::optional<fs::path> DesktopMediaCapture::captureDevice(const fs::path& devices) {
    bool openable = false;
    return firstCaptureDevice(devices, &openable);
}

bool DesktopMediaCapture::isSourceAvailable(MediaSource source) {
    switch (source) {
        case MediaSource::PhotoLibrary:
        // Choosing from the library needs a display to show the dialog on.
        case MediaSource::SavedPhotosAlbum: return gdk_display_get_default() != nullptr;
        // A camera that the process may not open counts as available; `cameraAccess` tells the two
        // cases apart.
        case MediaSource::Camera: return captureDevice(devices_).has_value();
    }
    return false;
}

AccessStatus DesktopMediaCapture::cameraAccess() {
    bool openable = false;
    // With no camera there is nothing to allow or deny, hence "not determined".
    if (!firstCaptureDevice(devices_, &openable)) return AccessStatus::NotDetermined;
    return openable ? AccessStatus::Authorized : AccessStatus::Denied;
}

void DesktopMediaCapture::requestCameraAccess(std::function<void(bool granted)> completion) {
    // The access is read now, but the answer is posted, so the completion does not run inside this
    // call.
    mainQueue().post("camera access answer", [granted = cameraAccess() == AccessStatus::Authorized,
                                              completion = std::move(completion)] { completion(granted); });
}

void DesktopMediaCapture::requestPhotoLibraryAccess(std::function<void(AccessStatus)> completion) {
    mainQueue().post("photo library access answer",
                     [completion = std::move(completion)] { completion(AccessStatus::Authorized); });
}

// A request while another is up cancels that one first.
void DesktopMediaCapture::present(const MediaRequest& request,
                                  std::function<void(std::optional<PickedMedia>)> completion) {
    // Must come before the new completion is stored, or the new request would be the one
    // cancelled. The old completion runs inside this call.
    finish(std::nullopt);
    completion_ = std::move(completion);
    if (request.source == MediaSource::Camera) capture();
    else choose(request);
}

void DesktopMediaCapture::choose(const MediaRequest& request) {
    // A preset file takes the place of the dialog. The answer is still posted, so it arrives after
    // `present` has returned, as it does with a real dialog.
    if (automaticChoice_) {
        mainQueue().post("answer the picker", [this, generation = std::weak_ptr(generation_)] {
            if (!generation.expired()) answerWithFile(*automaticChoice_);
        });
        return;
    }
    // Stays null when the application is not a `DesktopApplication`; the dialog then opens without
    // a parent.
    GtkWidget* window = nullptr;
    if (auto* app = dynamic_cast<DesktopApplication*>(&application())) window = app->windowWidget();
    const char* title = request.kinds == MediaKinds::Videos ? "Choose a video"
                        : request.kinds == MediaKinds::All  ? "Choose a picture or a video"
                                                            : "Choose a picture";
    chooser_ = gtk_file_chooser_native_new(title, window ? GTK_WINDOW(window) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
                                           nullptr, nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    // The two tests exclude rather than include, so a request for all kinds gets both types.
    if (request.kinds != MediaKinds::Videos) gtk_file_filter_add_mime_type(filter, "image/*");
    if (request.kinds != MediaKinds::Pictures) gtk_file_filter_add_mime_type(filter, "video/*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser_), filter);
    // The chooser holds its own reference to the filter.
    g_object_unref(filter);
    const GObjectRef<GFile> folder(g_file_new_for_path(album_.c_str()));
    // The album may not exist before the first save. No error is asked for, and the dialog is
    // shown either way.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser_), folder.get(), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_), TRUE);
    g_signal_connect(chooser_, "response", G_CALLBACK(chooserResponded), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_));
}

void DesktopMediaCapture::chooserResponded(GtkFileChooserNative* chooser, int response, void* self) noexcept {
    guardCallback("file chooser response", [&] {
        auto* capture = static_cast<DesktopMediaCapture*>(self);
        std::optional<fs::path> file;
        if (response == GTK_RESPONSE_ACCEPT) {
            const GObjectRef<GFile> chosen(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser)));
            // A file without a local path gives null here and is answered as if the user had
            // cancelled.
            GCharHolder path(chosen ? g_file_get_path(chosen.get()) : nullptr);
            if (path) file = fs::path(path.get());
        }
        g_signal_handlers_disconnect_by_data(chooser, self);
        // Cleared before the answer, because `finish` would otherwise destroy and release the same
        // dialog a second time.
        capture->chooser_ = nullptr;
        g_object_unref(chooser);
        if (file) capture->answerWithFile(*file);
        else capture->finish(std::nullopt);
    });
}

void DesktopMediaCapture::answerWithFile(const fs::path& file) {
    // A video is answered by its path and a picture by its bytes, so a long video is not loaded
    // into memory.
    if (isVideoFile(file)) {
        finish(PickedMedia{PickedMedia::Kind::Video, {}, std::nullopt, file});
        return;
    }
    // Pictures can be large: read off the main thread.
    backgroundQueue().dispatch("read the chosen picture", [this, generation = std::weak_ptr(generation_), file] {
        // Only the captured path is used on this thread. `this` is merely carried along and used
        // on the main queue, after the generation check.
        auto content = readFile(file);
        mainQueue().post("answer the chosen picture", [this, generation, content = std::move(content)] {
            if (generation.expired()) return;
            if (!content) {
                log("Camera: the chosen file cannot be read");
                finish(std::nullopt);
                return;
            }
            finish(PickedMedia{PickedMedia::Kind::Picture, std::vector<std::uint8_t>(content->begin(), content->end()),
                               std::nullopt,
                               {}});
        });
    });
}

void DesktopMediaCapture::capture() {
    // This also finds a camera that may not be opened; the attempt then fails in `captureJpeg` and
    // its message is logged.
    const auto device = captureDevice(devices_);
    if (!device) {
        mainQueue().post("no camera", [this, generation = std::weak_ptr(generation_)] {
            if (!generation.expired()) finish(std::nullopt);
        });
        return;
    }
    backgroundQueue().dispatch("take a picture", [this, generation = std::weak_ptr(generation_), device = *device] {
        auto picture = captureJpeg(device);
        // `mutable` lets the picture's bytes be moved on into the answer instead of copied.
        mainQueue().post("answer the picture taken", [this, generation, picture = std::move(picture)]() mutable {
            if (generation.expired()) return;
            if (auto* error = std::get_if<std::string>(&picture)) {
                log("Camera: {}", *error);
                finish(std::nullopt);
                return;
            }
            finish(PickedMedia{PickedMedia::Kind::Picture, std::move(std::get<std::vector<std::uint8_t>>(picture)),
                               std::nullopt, {}});
        });
    });
}

// Answers the request that is up, once; later answers of work it started
// find a new generation and stay silent.
void DesktopMediaCapture::finish(std::optional<PickedMedia> media) {
    // Taken when a request is replaced while its dialog is up. After a response `chooser_` is
    // already null.
    if (chooser_) {
        g_signal_handlers_disconnect_by_data(chooser_, this);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_));
        g_object_unref(chooser_);
        chooser_ = nullptr;
    }
    // Dropping the old token expires the weak pointers that earlier work holds.
    generation_ = std::make_shared<int>(0);
    // Taken out of the member first, since the completion may call `present` again and store a new
    // one.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(std::move(media));
}

void DesktopMediaCapture::saveToAlbum(std::vector<std::uint8_t> bytes, std::string extension,
                                      std::function<void(std::optional<std::string> error)> completion) {
    // Captures the album path and not `this`, so a save goes on and is answered even if this
    // object is destroyed meanwhile.
    backgroundQueue().dispatch("save to the album", [album = album_, bytes = std::move(bytes),
                                                 extension = std::move(extension), completion = std::move(completion)] {
        std::error_code error;
        // This error is not looked at: if the directory could not be made, the write below fails
        // and reports it.
        fs::create_directories(album, error);
        auto saved = writeNewFile(album, albumStem(), extension,
                                  {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                  AtomicFileWriter::Flush::ToDisk);
        std::optional<std::string> failure;
        // The result holds a string only when the write failed; otherwise the completion gets no
        // error.
        if (auto* text = std::get_if<std::string>(&saved)) failure = *text;
        mainQueue().post("album save answer", [completion, failure] { completion(failure); });
    });
}

void DesktopMediaCapture::openAccessSettings() {
    log("Camera: the desktop has no access settings for the app; a camera the app may not open needs the user "
        "added to its device's group");
}

}  // namespace pallad::platform

// The app's audio and video in the real web engine: files of the web folder,
// of the file plugin and converted file addresses play and seek under both
// engines, through the loopback media server; a seek in a large video reads
// a small part of it; and the server itself answers only what it should.
#include <arpa/inet.h>
#include <gst/gst.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FilePlugins.h"
#include "LocalServerPlugins.h"
#include "base/Json.h"
#include "base/Files.h"
#include "base/URL.h"
#include "core/PLDUserDefaults.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "e2e/DesktopAppFixture.h"
#include "platform/gtk/DesktopWebView.h"
#include "platform/gtk/LoopbackMediaServer.h"
#include "support/NamedPipe.h"

namespace pallad::test {
namespace {

// A mono 8-bit WAV of a 440 Hz tone, 8000 samples a second.
std::string toneWav(int seconds) {
    // With one byte per sample, the sample count is also the length of the data: toneWav(60) holds
    // 60 × 8000 = 480000 samples, and with the 44-byte header the file has 480044 bytes, the total
    // that the range test expects in Content-Range.
    const std::uint32_t rate = 8000;
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(seconds);
    std::string wav;
    // WAV numbers are little-endian, so the lowest byte goes first whatever the machine's own
    // order: put(8000, 4) appends 40 1f 00 00 in hex.
    auto put = [&wav](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    wav += "RIFF";
    // The RIFF size leaves out its own tag and length field, 8 bytes of the 44-byte header, hence
    // 36 plus the samples.
    put(36 + samples, 4);
    wav += "WAVEfmt ";
    // The format chunk in order: its length 16, PCM, one channel, the sample rate, the bytes per
    // second, the bytes per sample frame and the bits per sample. The rate appears twice because a
    // frame is one byte here; more channels or wider samples would change the second one.
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate, 4), put(1, 2), put(8, 2);
    wav += "data";
    put(samples, 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // 8-bit WAV samples are unsigned with silence at 128, so an amplitude of 100 keeps the
        // values between 28 and 228 and nothing wraps around.
        wav.push_back(static_cast<char>(128 + static_cast<int>(100 * std::sin(2 * M_PI * 440 * i / rate))));
    }
    return wav;
}

constexpr std::uint64_t kLargeVideoBytes = 100ull << 20;

// A WebM (VP8) video of noise, at least 100 MiB, made once into the build
// folder and kept for later runs (about 10 seconds to encode).
std::filesystem::path largeVideo() {
    const auto file = buildFolderPath("e2e-media/noise-100mib.webm");
    std::error_code error;
    // The overload with an error code does not throw when the file is not there yet; a missing
    // file and one that is too small both go on to the encoder.
    const auto size = std::filesystem::file_size(file, error);
    if (!error && size >= kLargeVideoBytes) return file;
    std::filesystem::create_directories(file.parent_path());
    // The encoder writes under another name and the rename comes last, so a run that is killed
    // while encoding leaves no half-written video under the name the size check looks at.
    const auto partial = file.string() + ".partial";
    gst_init(nullptr, nullptr);
    // 2020 frames at 25 a second give 80.8 seconds, above the 60 that the test asks for. Noise at
    // quantizer 0 hardly compresses, which is what makes so short and small a picture this large,
    // and a key frame at least every 25 frames gives the player a place to seek to in each second.
    const std::string description =
        "videotestsrc pattern=snow num-buffers=2020 ! video/x-raw,width=320,height=180,framerate=25/1 ! "
        "vp8enc deadline=1 cpu-used=16 target-bitrate=200000000 min-quantizer=0 max-quantizer=0 "
        "keyframe-max-dist=25 ! webmmux ! filesink location=\"" + partial + "\"";
    GError* failure = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &failure);
    if (!pipeline) {
        ADD_FAILURE() << "cannot make the video: " << (failure ? failure->message : "?");
        if (failure) g_error_free(failure);
        // ADD_FAILURE marks the test as failed but does not end it, so the caller still gets the
        // path, though no video may be there.
        return file;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits without a time limit, and needs no running main loop, until the stream has ended or an
    // element has failed.
    GstMessage* end = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool finished = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end) gst_message_unref(end);
    gst_object_unref(bus);
    // The pipeline must be stopped before its last reference goes. Stopping also closes the output
    // file, so the video is complete on disk before it is renamed.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    EXPECT_TRUE(finished) << "the video encoder failed";
    std::filesystem::rename(partial, file, error);
    return file;
}

// Plays the element once it can: seeks to `at`, plays, and reports what the
// page saw once playback went on past the seek.
constexpr const char* kPlayScript = R"(
function playFrom(name, element, at) {
  element.muted = true;
  var seen = { name: name, src: element.getAttribute('src'), property: element.src };
  element.addEventListener('error', function () {
    report({ played: { name: name, error: element.error && element.error.code } });
  });
  element.addEventListener('loadedmetadata', function () {
    seen.duration = Math.round(element.duration);
    element.currentTime = at;
  }, { once: true });
  element.addEventListener('seeked', function () {
    seen.seekedTo = Math.round(element.currentTime);
    element.addEventListener('playing', function () { seen.playing = true; });
    element.play();
  }, { once: true });
  element.addEventListener('timeupdate', function check() {
    if (!seen.playing || element.currentTime <= at) return;
    element.removeEventListener('timeupdate', check);
    seen.advanced = true;
    seen.currentSrc = element.currentSrc;
    report({ played: seen });
  });
  if (element.load) element.load();
}
)";

class BundleMedia : public DesktopAppFixture {
protected:
    BundleMedia() { registerFilePluginClasses(); }

    // The media server of the application's web view.
    const platform::LoopbackMediaServer* server() const {
        // Each step can be null, as when the application is not running, and a web view of another
        // kind fails the cast; the result is then null and the caller must check it. The server
        // belongs to the view, so the pointer must not be kept beyond the run.
        auto controller = app ? app->viewController : nullptr;
        auto engine = controller ? controller->webViewEngine() : nullptr;
        auto* view = dynamic_cast<platform::DesktopWebView*>(engine ? engine->engineWebView().get() : nullptr);
        return view ? view->mediaServer() : nullptr;
    }

    // The space in the name makes every address form prove its encoding: the page has to write %20
    // in the plugin's URL and use encodeURI for the app-scheme path.
    const std::filesystem::path savedTone = dataHome.path() / "Documents" / "saved tone.wav";
};

// The page's script starts playback without a click, which the playback preference 'none' permits.
// The File plugin is loaded at startup because the page uses only its URLs and never calls it over
// the bridge.
constexpr const char* kAppScheme =
    "<preference name='scheme' value='app'/>"
    "<preference name='MediaTypesRequiringUserActionForPlayback' value='none'/>"
    "<feature name='File'><param name='ios-package' value='PLDFile'/><param name='onload' value='true'/></feature>";

// The web folder's file by a relative address written in markup, the file
// plugin's URL through the Audio constructor, and a device file by its
// app-scheme path in a <source> child; and a byte range fetched from the
// scheme itself.
TEST_F(BundleMedia, PlaysAndSeeksUnderTheAppScheme) {
    std::ofstream(savedTone, std::ios::binary) << toneWav(60);
    // The fetched range starts at byte 44, just behind the WAV header. SAVED is a placeholder that
    // has to be replaced in the written page before the application starts.
    makeBundle(kAppScheme, bridgePage(std::string(kPlayScript) + R"(
(async function () {
  var part = await fetch('media/tone.wav', { headers: { Range: 'bytes=44-99' } });
  report({ range: { status: part.status, contentRange: part.headers.get('Content-Range'),
                    length: (await part.arrayBuffer()).byteLength } });
  document.body.insertAdjacentHTML('beforeend', '<audio id="tone" src="media/tone.wav" preload="auto"></audio>');
  playFrom('www', document.getElementById('tone'), 45);
  playFrom('file plugin', new Audio('pldfile://localhost/persistent/saved%20tone.wav'), 45);
  var audio = document.createElement('audio');
  var source = document.createElement('source');
  source.src = '/_app_file_' + encodeURI(SAVED);
  audio.appendChild(source);
  playFrom('app file', audio, 30);
})();
)"),
               {{"www/media/tone.wav", toneWav(60)}});
    // The page learns the device file's path.
    auto page = readFile(bundle->path() / "www" / "index.html").value_or("");
    // dump() yields a quoted and escaped string, which is also a valid JavaScript literal. Only
    // the first SAVED is replaced, so the word must not occur earlier in the page; 5 is its
    // length.
    page.replace(page.find("SAVED"), 5, Json(savedTone.string()).dump());
    std::ofstream(bundle->path() / "www" / "index.html") << page;

    // One report for the range and one for each of three players. A player that fails reports its
    // error under the same key, so the run still ends by count and the comparisons below show
    // which one failed.
    ASSERT_EQ(runUntilReported(4), 0);
    // Both ends of a range are included, so 44-99 is 99 − 44 + 1 = 56 bytes.
    EXPECT_EQ(reported("range"),
              (std::vector<Json>{{{"status", 206}, {"contentRange", "bytes 44-99/480044"}, {"length", 56}}}));
    const auto played = reported("played");
    ASSERT_EQ(played.size(), 3u);
    std::map<std::string, Json> byName;
    // The three players run side by side and may report in any order, so they are matched by name.
    for (const auto& seen : played) byName[seen.value("name", "")] = seen;
    // The whole object is compared, so an extra or missing field fails too. Both property and
    // currentSrc must hold the app-scheme address: the page must not see the loopback server's
    // address.
    const Json www = {{"name", "www"},          {"src", "media/tone.wav"},
                      {"property", "app://localhost/media/tone.wav"},
                      {"duration", 60},         {"seekedTo", 45},
                      {"playing", true},        {"advanced", true},
                      {"currentSrc", "app://localhost/media/tone.wav"}};
    EXPECT_EQ(byName["www"], www);
    EXPECT_EQ(byName["file plugin"]["currentSrc"], "pldfile://localhost/persistent/saved%20tone.wav");
    EXPECT_EQ(byName["file plugin"]["seekedTo"], 45);
    EXPECT_EQ(byName["file plugin"]["advanced"], true);
    EXPECT_EQ(byName["app file"]["duration"], 60);
    EXPECT_EQ(byName["app file"]["seekedTo"], 30);
    EXPECT_EQ(byName["app file"]["advanced"], true);
}

constexpr const char* kLocalServer =
    "<preference name='PalladWebViewEngine' value='PLDWKWebViewEngine'/>"
    "<feature name='LocalServer'><param name='ios-package' value='PLDWKWebViewEngine'/></feature>";

class LocalServerMedia : public BundleMedia {
protected:
    // The engine's stored settings go to a file in this test's own data folder, so no run sees
    // what another has stored. The standard defaults are shared by the whole process, which is why
    // the destructor clears them; it runs before the base class gives up the folder.
    LocalServerMedia() {
        registerLocalServerPluginClasses();
        PLDUserDefaults::setStandardUserDefaults(
            std::make_shared<PLDUserDefaults>(dataHome.path() / "Library" / "Preferences" / "defaults.json"));
    }
    ~LocalServerMedia() override { PLDUserDefaults::setStandardUserDefaults(nullptr); }
};

// The origin's own file and a device file by its converted address.
TEST_F(LocalServerMedia, PlaysAndSeeksAtTheLocalOrigin) {
    std::ofstream(savedTone, std::ios::binary) << toneWav(60);
    // The converted address is worked out in the page, from the file URL passed in as a quoted
    // literal. Both players, then, must end up with a source below the origin, as the loop checks.
    makeBundle(kLocalServer, bridgePage(std::string(kPlayScript) + "playFrom('www', new Audio('media/tone.wav'), 45);" +
                                        "playFrom('converted', new Audio(Vorel.convertFileSrc(" +
                                        Json(URL::fileURL(savedTone).absoluteString()).dump() + ")), 45);"),
               {{"www/media/tone.wav", toneWav(60)}, {"www/wk-plugin.js", checkoutFile("js/wk-plugin.js")}});
    ASSERT_EQ(runUntilReported(2), 0);
    const auto played = reported("played");
    ASSERT_EQ(played.size(), 2u);
    // value() falls back to the given default when a field is absent, so a player that reported an
    // error fails these checks, with its report printed, instead of throwing.
    for (const auto& seen : played) {
        EXPECT_EQ(seen.value("duration", 0), 60) << seen;
        EXPECT_EQ(seen.value("seekedTo", 0), 45) << seen;
        EXPECT_EQ(seen.value("advanced", false), true) << seen;
        EXPECT_TRUE(seen.value("currentSrc", "").starts_with("vorel://localhost/")) << seen;
    }
}

// A seek to the middle of a 100 MiB video reads a part of it: the player
// asks for a range from there and stops reading while it has enough (about
// 20 MiB from the start and 12 MiB from the seek, most of it what WebKit's
// network process reads ahead).
TEST_F(BundleMedia, ASeekInALargeVideoReadsASmallPartOfIt) {
    const auto video = largeVideo();
    makeBundle(kAppScheme, bridgePage(R"(
var video = document.createElement('video');
video.muted = true;
video.preload = 'metadata';
var target;
video.addEventListener('loadedmetadata', function () {
  target = Math.round(video.duration / 2);
  video.currentTime = target;
}, { once: true });
video.addEventListener('seeked', function () {
  report({ seeked: { duration: Math.round(video.duration), target: target, at: Math.round(video.currentTime) } });
});
video.addEventListener('error', function () { report({ error: video.error && video.error.code }); });
video.src = 'media/noise.webm';
document.body.appendChild(video);
)"));
    std::filesystem::create_directories(bundle->path() / "www" / "media");
    // A link spares copying the video into each bundle. The media folder has to be made first,
    // since this bundle is given no file in it.
    std::filesystem::create_symlink(video, bundle->path() / "www" / "media" / "noise.webm");
    std::uint64_t served = 0;
    // The counter is read at the moment of the report, while the application and its server still
    // exist and before further reading ahead can add to it. Without a server it stays 0, which the
    // check for more than 0 catches.
    onReported(1, [&] {
        if (auto* media = server()) served = media->bodyBytesServed();
    });
    ASSERT_EQ(runUntilReported(1), 0);
    const auto seeked = reported("seeked");
    // An error event also counts as the one awaited report; the list is then empty and the message
    // shows the media error code.
    ASSERT_EQ(seeked.size(), 1u) << "errors: " << Json(reported("error")).dump();
    EXPECT_GE(seeked[0]["duration"], 60) << seeked[0];
    // Both sides are rounded to whole seconds: a duration of 80.8 gives the target 40, and the
    // player must stand there after the seek.
    EXPECT_EQ(seeked[0]["at"], seeked[0]["target"]) << seeked[0];
    std::printf("  served %llu of %llu bytes for the seek\n", static_cast<unsigned long long>(served),
                static_cast<unsigned long long>(std::filesystem::file_size(video)));
    // More than 0 shows that the video really came through the loopback server; otherwise the
    // upper limit would hold without proving anything.
    EXPECT_GT(served, 0u);
    EXPECT_LT(served, std::filesystem::file_size(video) / 2);
}

// What the server answers, asked by a client on a thread of its own while
// the main loop serves.
class MediaServer : public ::testing::Test {
protected:
    // The byte at offset i is the letter i % 26, so a body shows which part of the file it came
    // from. The lookup runs on the main loop, the test's own thread, so `looked` needs no lock.
    MediaServer() {
        std::string bytes;
        for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
        std::ofstream(file, std::ios::binary) << bytes;
        server = platform::LoopbackMediaServer::start([this](const std::string& url) -> std::optional<std::filesystem::path> {
            looked.push_back(url);
            if (url == "app://localhost/media/a.wav") return file;
            if (url == "app://localhost/media/pipe.wav") return folder.path() / "pipe.wav";
            return std::nullopt;
        });
    }

    // The whole answer to `request`, sent as it is.
    std::vector<std::string> exchange(std::vector<std::string> requests) {
        // The client blocks on its sockets in its own thread while this thread turns the main loop
        // that serves it. The loop must not block in an iteration: after the last answer nothing
        // might wake it to see `finished`. The answers are read only after the join. Requests go
        // one after another, each on its own connection.
        std::vector<std::string> answers(requests.size());
        std::atomic<bool> finished = false;
        // stoi stops at the first character that is no digit, so of "40123/..." only the port
        // 40123 is taken.
        const auto port = static_cast<std::uint16_t>(std::stoi(server->base().substr(std::string("http://127.0.0.1:").size())));
        std::thread client([&] {
            for (std::size_t i = 0; i < requests.size(); ++i) answers[i] = roundTrip(port, requests[i]);
            finished = true;
        });
        while (!finished) g_main_context_iteration(nullptr, FALSE);
        client.join();
        return answers;
    }

    static std::string roundTrip(std::uint16_t port, const std::string& request) {
        // Returns an empty string when the connection fails, which the stop check relies on. The
        // answer is read until the other side closes, so a server that kept the connection open
        // would hold this up. MSG_NOSIGNAL turns a write to a closed connection into an error
        // instead of a signal that ends the test program.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return answer;
    }

    std::string host() const { return server->base().substr(std::string("http://").size(), server->base().find('/', 7) - 7); }
    std::string path(const std::string& rest) const { return server->base().substr(server->base().find('/', 7)) + rest; }
    // `fields` must end each of its lines with \r\n itself; the last \r\n here is the empty line
    // that ends the request.
    std::string get(const std::string& target, const std::string& fields = "", const std::string& method = "GET") const {
        return method + " " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n" + fields + "\r\n";
    }

    // The order of the members matters: `file` is built from `folder`, and `server`, whose lookup
    // writes to `looked`, is declared last so that it is destroyed first.
    TempDir folder;
    const std::filesystem::path file = folder.path() / "a.wav";
    std::vector<std::string> looked;
    std::unique_ptr<platform::LoopbackMediaServer> server;
};

TEST_F(MediaServer, AnswersRangesOfWhatTheLookupNamesAndOnlyWithTheSecret) {
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->base().starts_with("http://127.0.0.1:"));
    const std::string media = path("/app/localhost/media/a.wav");
    std::string wrongSecret = path("");
    // Changes only the last character, and always to a different one, so the wrong secret keeps
    // the right length.
    wrongSecret.back() = wrongSecret.back() == '0' ? '1' : '0';
    // The checks below go by position in this list, so a request added in between shifts the
    // indexes as well as the two totals at the end.
    const auto answers = exchange({
        get(media, "Range: bytes=10-19\r\n"),
        get(media),
        get(media, "", "HEAD"),
        get(media, "Range: bytes=1000-\r\n"),
        get(media, "Origin: app://localhost\r\nRange: bytes=0-0\r\n"),
        get(media, "Origin: https://elsewhere.example\r\nRange: bytes=0-0\r\n"),
        get(wrongSecret + "/app/localhost/media/a.wav"),
        get("/app/localhost/media/a.wav"),
        get(path("/app/localhost/media/missing.wav")),
        "GET " + media + " HTTP/1.1\r\nHost: attacker.example:80\r\n\r\n",
        get(media, "", "POST"),
    });
    ASSERT_EQ(answers.size(), 11u);
    auto status = [](const std::string& answer) { return answer.substr(0, answer.find("\r\n")); };
    auto body = [](const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); };
    EXPECT_EQ(status(answers[0]), "HTTP/1.1 206 Partial Content");
    EXPECT_NE(answers[0].find("Content-Range: bytes 10-19/1000\r\n"), std::string::npos) << answers[0];
    EXPECT_NE(answers[0].find("Accept-Ranges: bytes\r\n"), std::string::npos);
    EXPECT_NE(answers[0].find("Content-Type: audio/"), std::string::npos);
    EXPECT_EQ(body(answers[0]), "klmnopqrst");
    EXPECT_EQ(status(answers[1]), "HTTP/1.1 200 OK");
    EXPECT_EQ(body(answers[1]).size(), 1000u);
    EXPECT_NE(answers[1].find("Content-Length: 1000\r\n"), std::string::npos);
    EXPECT_EQ(status(answers[2]), "HTTP/1.1 200 OK");
    EXPECT_EQ(body(answers[2]), "");
    // The last byte is at offset 999, so a range from 1000 starts just past the end, and the
    // answer names the size instead of a range.
    EXPECT_EQ(status(answers[3]), "HTTP/1.1 416 Range Not Satisfiable");
    EXPECT_NE(answers[3].find("Content-Range: bytes */1000\r\n"), std::string::npos);
    EXPECT_NE(answers[4].find("Access-Control-Allow-Origin: app://localhost\r\n"), std::string::npos);
    EXPECT_EQ(answers[5].find("Access-Control-Allow-Origin"), std::string::npos);
    // A wrong secret, no secret, an unknown file and a foreign Host all get the same status, so
    // the answer does not tell which of them was the reason.
    for (std::size_t i = 6; i <= 9; ++i) EXPECT_EQ(status(answers[i]), "HTTP/1.1 404 Not Found") << i;
    EXPECT_EQ(status(answers[10]), "HTTP/1.1 405 Method Not Allowed");
    // Neither a wrong secret nor a foreign host reached the lookup.
    for (const auto& url : looked) EXPECT_EQ(url.find("attacker"), std::string::npos);
    // The six GET and HEAD requests for a.wav with the right secret and host, the one with the
    // unsatisfiable range among them, and the one for missing.wav; POST is refused without a
    // lookup.
    EXPECT_EQ(looked.size(), 7u);
    // The range of 10, the whole file, and one byte for each of the two requests with an Origin.
    // HEAD and the refusals add nothing.
    EXPECT_EQ(server->bodyBytesServed(), 10u + 1000u + 1u + 1u);

    // Stopped with its owner: nothing answers any more.
    const auto port = static_cast<std::uint16_t>(std::stoi(server->base().substr(std::string("http://127.0.0.1:").size())));
    // The port has to be taken before this, as base() goes with the server. No main loop turns
    // during the last round trip, and none is needed: with nothing listening, the connection fails
    // at once.
    server.reset();
    EXPECT_EQ(roundTrip(port, "GET / HTTP/1.1\r\n\r\n"), "");
}

// The server runs on the main loop: opening a named pipe there would wait
// for a writer with the whole application.
TEST_F(MediaServer, ANamedPipeIsNotFoundAndNeverWaitedOn) {
    ASSERT_TRUE(server);
    // The file name must be the one the constructor's lookup answers for. The lookup does name
    // this path, so the 404 has to come from the server seeing that it is no regular file.
    const NamedPipe pipe(folder.path() / "pipe.wav");
    std::vector<std::string> answers;
    EXPECT_TRUE(pipe.returnsWithoutAWriter([&] { answers = exchange({get(path("/app/localhost/media/pipe.wav"))}); }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].starts_with("HTTP/1.1 404 Not Found")) << answers[0];
}

}  // namespace
}  // namespace pallad::test

// Benchmarks of the bridge in the real web engine, each against a bare
// WebKitGTK baseline in this same program:
//   bridge-roundtrip  page → plugin → page round trips per second
//   bridge-burst      100 commands fired at once, answered in batches, against
//                     the same runtime delivering one script per answer
//   bytes-to-page-16mib  16 MiB byte results fetched from the app scheme,
//                     against the same runtime sending them as Base64 in scripts;
//                     then both ways in a bare web view, the engine's own bound
//   scheme-20mib      a 20 MiB file fetched through the app scheme
//   startup           process start to the first page load
// Prints "<name>: pallad <value> <unit>, baseline <value> <unit>, ratio <r>".
// Names given on the command line run only those benchmarks.

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Summary.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDBundle.h"
#include "core/PLDPluginClassTable.h"
#include "core/PLDPlugin.h"
#include "core/PLDCommandDelegate.h"
#include "core/plugins/CorePlugins.h"
#include "base/Base64.h"
#include "base/Log.h"
#include "platform/Platform.h"
#include "platform/gtk/DesktopPlatform.h"
#include "platform/gtk/HeadlessDisplay.h"
#include "shell/AppDelegate.h"
#include "web/WebPlugins.h"

namespace {

using namespace pallad;
namespace fs = std::filesystem;

constexpr int kRoundTrips = 2000;
// One run of a page varies by a fifth and more on this machine.
constexpr int kRuns = 3;
constexpr std::size_t kSchemeBytes = 20u << 20;

// Answers with its first argument.
class Echo final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "BenchEcho";
    Echo() : PLDPlugin(kClassName) {
        addAction("echo", [this](const PLDInvokedUrlCommand& c) {
            commandDelegate()->sendPluginResult(PLDPluginResult(PLDCommandStatus_OK, c.argumentAtIndex(0)),
                                                c.callbackId());
        });
        // Answers as many bytes as asked for, handing its buffer over as a
        // plugin that made them for the answer would.
        addAction("bytes", [this](const PLDInvokedUrlCommand& c) {
            std::vector<std::uint8_t> bytes(c.argumentAtIndex(0, 0).get<std::size_t>(), 0x5A);
            commandDelegate()->sendPluginResult(
                PLDPluginResult::resultWithStatusMessageAsArrayBuffer(PLDCommandStatus_OK, std::move(bytes)),
                c.callbackId());
        });
    }
};

// The measured figure reported by a page ("RESULT <number>").
class ResultSink final : public LogSink {
public:
    void write(std::string_view line) override {
        const auto at = line.find("RESULT ");
        if (at != std::string_view::npos) value = std::strtod(std::string(line.substr(at + 7)).c_str(), nullptr);
    }
    double value = 0;
};

// Both pages wait until they have settled (the app's launch view has faded
// out) before measuring: the figures are of the bridge and the scheme, not of
// the start-up animation that shares the two cores with them.
const char* kSettleScript = "function settled(go) { setTimeout(go, 1000); }";

const char* kRoundTripScript = R"JS(
function measure(send, finish) {
  settled(function () {
    var left = %d, start = performance.now();
    function next() {
      if (left-- === 0) { finish((%d) / ((performance.now() - start) / 1000)); return; }
      send(next);
    }
    next();
  });
})JS";

// Rounds of kBurst commands fired at once; a round ends with its last answer.
constexpr int kBurst = 100;
constexpr int kBurstRounds = 60;
// Byte results of this size, this many times.
constexpr std::size_t kByteResult = 16u << 20;
constexpr int kByteRounds = 8;

std::string burstScript() {
    return "function measureBurst(send, finish) { settled(function () {"
           "  var rounds = " + std::to_string(kBurstRounds) + ", start = performance.now();"
           "  function round() {"
           "    if (rounds-- === 0) { finish(" + std::to_string(kBurst * kBurstRounds) +
           "      / ((performance.now() - start) / 1000)); return; }"
           "    var left = " + std::to_string(kBurst) + ";"
           "    for (var i = 0; i < " + std::to_string(kBurst) + "; i++) send(function () { if (--left === 0) round(); });"
           "  }"
           "  round(); }); }";
}

// Rounds of one byte answer each, asked for by `get(next)`; a wrong size
// reports 0.
std::string bytesScript() {
    const std::string rounds = std::to_string(kByteRounds), size = std::to_string(kByteResult);
    return std::string(kSettleScript) +
           "function measureBytes(get, finish) { settled(function () {"
           "  var left = " + rounds + ", start = performance.now();"
           "  function next(buffer) {"
           "    if (buffer && buffer.byteLength !== " + size + ") { finish(0); return; }"
           "    if (left-- === 0) { finish(" + rounds + " * " + size + " / 1e6 / ((performance.now() - start) / 1000)); return; }"
           "    get(next);"
           "  }"
           "  next(); }); }";
}

// The app scheme's pages load only with the navigation filter.
const char* kAppScheme = "<preference name='scheme' value='app'/>"
                         "<feature name='Filter'><param name='ios-package' value='PLDIntentAndNavigationFilter'/>"
                         "<param name='onload' value='true'/></feature>";

// What the bare "rawscheme" handler serves, by path.
std::map<std::string, std::string>& rawFiles() {
    static std::map<std::string, std::string> files;
    return files;
}

void registerRawScheme() {
    webkit_web_context_register_uri_scheme(
        webkit_web_context_get_default(), "rawscheme",
        [](WebKitURISchemeRequest* request, gpointer) {
            const std::string& body = rawFiles()[webkit_uri_scheme_request_get_path(request)];
            GBytes* data = g_bytes_new_static(body.data(), body.size());
            GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
            webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()),
                                             "application/octet-stream");
            g_object_unref(stream);
            g_bytes_unref(data);
        },
        nullptr, nullptr);
}

const char* kFetchScript = R"JS(
function measure(finish) {
  settled(function () {
    var start = performance.now();
    fetch('big.bin').then(function (r) { return r.arrayBuffer(); }).then(function (b) {
      finish(b.byteLength / 1e6 / ((performance.now() - start) / 1000));
    });
  });
})JS";

std::string format(const char* pattern, int a, int b) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

fs::path makeBundle(const fs::path& root, const std::string& config, const std::string& body) {
    fs::create_directories(root / "www");
    std::ofstream(root / "config.xml") << "<widget><feature name='Echo'><param name='ios-package' value='BenchEcho'/>"
                                          "</feature>" << config << "</widget>";
    std::ofstream(root / "Info.plist") << "<plist><dict></dict></plist>";
    std::ofstream(root / "www" / "index.html")
        << "<!doctype html><meta charset='utf-8'><script src='pallad.js'></script><script>" << body << "</script>";
    fs::copy_file(PALLAD_SOURCE_DIR "/js/pallad.js", root / "www" / "pallad.js", fs::copy_options::overwrite_existing);
    return root;
}

// Runs a bundle in this process until its page closes the window; the
// figure the page reported.
double runBundle(const fs::path& bundlePath, ResultSink& sink) {
    PLDBundle::setMainBundle(PLDBundle::open(bundlePath));
    sink.value = 0;  // a page that never reports shows as 0, not as the last figure
    platform::DesktopPlatform desktop;
    platform::timers().schedule("bench time-out", 120, [] { platform::application().terminate(1); });
    PLDApplicationMain(std::make_shared<AppDelegate>());
    return sink.value;
}

// How a bare page reports its figure and ends.
const char* kRawFinish =
    "function finish(v) { window.webkit.messageHandlers.raw.postMessage(['RESULT', v]); window.close(); }";

// A bare web view showing `html` (with `baseURI`), with one message handler
// "raw" answered by `onMessage`; runs until the page closes its window.
double runRaw(const std::string& html, const char* baseURI, void (*onMessage)(WebKitWebView*, JSCValue*)) {
    static double reported;
    reported = 0;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager, "raw", nullptr);
    GtkWidget* window = gtk_window_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    g_signal_connect(manager, "script-message-received::raw",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer v) {
                         if (jsc_value_is_array(value)) {
                             JSCValue* first = jsc_value_object_get_property_at_index(value, 0);
                             char* text = jsc_value_is_string(first) ? jsc_value_to_string(first) : nullptr;
                             const bool isResult = text && std::string(text) == "RESULT";
                             g_free(text);
                             if (isResult) {
                                 JSCValue* figure = jsc_value_object_get_property_at_index(value, 1);
                                 reported = jsc_value_to_double(figure);
                                 g_object_unref(figure);
                             }
                             g_object_unref(first);
                             if (isResult) return;
                         }
                         auto* handler = reinterpret_cast<void (*)(WebKitWebView*, JSCValue*)>(
                             g_object_get_data(G_OBJECT(v), "handler"));
                         if (handler) handler(WEBKIT_WEB_VIEW(v), value);
                     }),
                     view);
    g_object_set_data(G_OBJECT(view), "handler", reinterpret_cast<gpointer>(onMessage));
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer l) { g_main_loop_quit(static_cast<GMainLoop*>(l)); }), loop);
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), baseURI);
    g_main_loop_run(loop);
    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(manager);
    g_main_loop_unref(loop);
    return reported;
}

double secondsToRun(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The raw program of the start-up comparison: a bare web view that exits
// when its first page has loaded.
int rawStartup(const char* uri) {
    if (!gtk_init_check()) return 2;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window = gtk_window_new();
    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer l) {
                         if (e == WEBKIT_LOAD_FINISHED) g_main_loop_quit(static_cast<GMainLoop*>(l));
                     }),
                     loop);
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_main_loop_run(loop);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--raw-startup") return rawStartup(argv[2]);

    platform::HeadlessDisplay display;
    if (auto error = platform::DesktopPlatform::initializeGtk(&display)) {
        std::fprintf(stderr, "bench: %s\n", error->c_str());
        return 1;
    }
    auto sink = std::make_shared<ResultSink>();
    setLogSink(sink);
    registerCorePluginClasses();
    registerWebPluginClasses();
    PLDPluginClassTable::shared().add<Echo>();
    registerRawScheme();
    char work[] = "/tmp/pallad-web-bench-XXXXXX";
    const fs::path root = ::mkdtemp(work);
    PLDAppDataHome::setCurrent(PLDAppDataHome::open(root / "data"));
    const std::vector<std::string> only(argv + 1, argv + argc);
    const auto wanted = [&](const std::string& name) {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    };
    const std::string measure = kSettleScript + format(kRoundTripScript, kRoundTrips, kRoundTrips);
    const char* finish = "function finish(v) { console.log('RESULT ' + v); window.close(); }";

    if (wanted("bridge-roundtrip")) {
        const fs::path tripsBundle =
            makeBundle(root / "trips", "",
                       measure + finish + "document.addEventListener('deviceready', function () {"
                                          "var exec = pallad.require('pallad/exec');"
                                          "measure(function (next) { exec(next, null, 'Echo', 'echo', [1]); }, finish); });");
        const auto [palladTrips, rawTrips] = bench::bestInTurn(kRuns, bench::Better::Higher, [&] { return runBundle(tripsBundle, *sink); }, [&] {
            return runRaw(
                "<script>" + measure + kRawFinish +
                    "var pending; window.rawCallback = function (v) { pending(); };"
                    "measure(function (next) { pending = next; window.webkit.messageHandlers.raw.postMessage([1]); }, finish);"
                    "</script>",
                "file:///", [](WebKitWebView* view, JSCValue*) {
                    webkit_web_view_evaluate_javascript(view, "rawCallback(1)", -1, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr);
                });
        });
        bench::printSummary("bridge-roundtrip", palladTrips, rawTrips, "round trips/s");
    }

    // A page against the same page announcing only `baselineFeatures` first;
    // `page(announce)` is the page's script with the announcement in it.
    const auto againstAnnouncing = [&](const std::string& name, const std::string& config,
                                       const std::string& baselineFeatures,
                                       const std::function<std::string(const std::string&)>& page) {
        const fs::path ours = makeBundle(root / name, config, page(""));
        const fs::path baseline =
            makeBundle(root / (name + "-baseline"), config,
                       page("window.webkit.messageHandlers.palladFeatures.postMessage('" + baselineFeatures + "');"));
        return bench::bestInTurn(kRuns, bench::Better::Higher, [&] { return runBundle(ours, *sink); },
                                 [&] { return runBundle(baseline, *sink); });
    };

    // bridge-burst: the baseline page takes back its announcement, so each
    // answer gets a script of its own.
    if (wanted("bridge-burst")) {
        const auto [batched, single] = againstAnnouncing("burst", "", "[]", [&](const std::string& announce) {
            return std::string(kSettleScript) + burstScript() + finish +
                   "document.addEventListener('deviceready', function () {" + announce +
                   "var exec = pallad.require('pallad/exec');"
                   "measureBurst(function (done) { exec(done, null, 'Echo', 'echo', [1]); }, finish); });";
        });
        bench::printSummary("bridge-burst", batched, single, "messages/s");
    }

    // bytes-to-page-16mib: the baseline page says it takes only batches, so
    // its bytes come as Base64 inside the scripts.
    if (wanted("bytes-to-page-16mib")) {
        const auto [referenced, inline64] =
            againstAnnouncing("bytes", kAppScheme, "[\"resultBatches\"]", [&](const std::string& announce) {
                return bytesScript() + finish + "document.addEventListener('deviceready', function () {" + announce +
                       "var exec = pallad.require('pallad/exec');"
                       "measureBytes(function (next) { exec(next, function () { finish(0); }, 'Echo', 'bytes', [" +
                       std::to_string(kByteResult) + "]); }, finish); });";
            });
        bench::printSummary("bytes-to-page-16mib", referenced, inline64, "MB/s");

        // The same two ways in a bare web view: what the engine itself allows,
        // with nothing of ours in between. The Base64 side encodes each answer
        // afresh and calls with several arguments, as the bridge's callback
        // scripts do (a call of one literal argument takes the engine's JSON
        // fast path, which no callback script can).
        rawFiles()["/bytes.bin"] = std::string(kByteResult, 'Z');
        const std::string rawPage = "<script>" + bytesScript() + kRawFinish;
        const auto [fetched, evaluated] = bench::bestInTurn(kRuns, bench::Better::Higher, [&] {
            return runRaw(rawPage + "var round = 0; measureBytes(function (next) { fetch('bytes.bin?' + round++)"
                                    ".then(function (r) { return r.arrayBuffer(); }).then(next); }, finish);</script>",
                          "rawscheme://localhost/index.html", nullptr);
        }, [&] {
            return runRaw(rawPage + "measureBytes(function (next) {"
                                    "  window.rawBytes = function (status, text) { next(Uint8Array.fromBase64(text).buffer); };"
                                    "  window.webkit.messageHandlers.raw.postMessage([1]); }, finish);</script>",
                          "rawscheme://localhost/index.html", [](WebKitWebView* view, JSCValue*) {
                              std::string script = "rawBytes(1,'";
                              const auto& bytes = rawFiles()["/bytes.bin"];
                              appendBase64({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, script);
                              script += "',0)";
                              webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                                                  nullptr, nullptr, nullptr, nullptr, nullptr);
                          });
        });
        std::printf("bytes-to-page-16mib in a bare web view: fetch %.4g MB/s, Base64 in a callback script %.4g MB/s, ratio %.3f\n",
                    fetched, evaluated, evaluated > 0 ? fetched / evaluated : 0.0);
        std::fflush(stdout);
    }

    if (wanted("scheme-20mib")) {
        rawFiles()["/big.bin"] = std::string(kSchemeBytes, 'x');
        const fs::path schemeBundle = makeBundle(root / "scheme", kAppScheme,
                                                 std::string(kSettleScript) + kFetchScript + finish + "measure(finish);");
        std::ofstream(schemeBundle / "www" / "big.bin") << rawFiles()["/big.bin"];
        const auto [palladScheme, rawScheme] = bench::bestInTurn(kRuns, bench::Better::Higher, [&] { return runBundle(schemeBundle, *sink); }, [&] {
            return runRaw(std::string("<script>") + kSettleScript + kFetchScript + kRawFinish + "measure(finish);</script>",
                          "rawscheme://localhost/index.html", nullptr);
        });
        bench::printSummary("scheme-20mib", palladScheme, rawScheme, "MB/s");
    }

    // startup: median of three runs each
    if (wanted("startup")) {
        const fs::path startBundle = makeBundle(root / "startup", "", "window.close();");
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::vector<double> palladStart, rawStart;
        for (int i = 0; i < 3; ++i) {
            palladStart.push_back(secondsToRun({PALLAD_BIN_DIR "/pallad", "run", startBundle.string(), "--data-dir",
                                                (root / "startup-data").string(), "--timeout", "60"}));
            rawStart.push_back(secondsToRun({argv[0], "--raw-startup",
                                             ("file://" + (startBundle / "www" / "index.html").string())}));
        }
        bench::printSummary("startup", median(palladStart), median(rawStart), "s");
    }

    fs::remove_all(root);
    return 0;
}

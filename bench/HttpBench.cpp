// Benchmarks of the HTTP plugin against a loopback HTTPS server, on a real
// GLib main loop:
//   http-seq       200 sequential small GETs, command to response record,
//                  against libcurl's easy interface with a new handle each
//   http-parallel  32 concurrent 1 MiB downloads; the longest turn of the
//                  main loop spent running tasks (a stall of everything else)
//   download-256mib  a 256 MiB download into a file from a loopback HTTP
//                  server, against `curl -o` of the same URL; throughput and
//                  the growth of the process's peak resident memory
//   response-256mib  the same 256 MiB as the body of a GET held in memory, as
//                  Base64 ("arraybuffer") and as text; the growth of the
//                  process's peak resident memory over the body's own size
// Prints "<name>: pallad <value> <unit>, baseline <value> <unit>, ratio <r>"
// and "http-parallel: ... longest main-loop stall <ms> ms".

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "NetworkActivityCounter.h"
#include "PalladHttpPlugin.h"
#include "Summary.h"
#include "platform/Platform.h"
#include "platform/common/ThreadPool.h"
#include "platform/gtk/DesktopRunLoop.h"
#include "platform/net/CurlTransport.h"
#include "platform/sim/SimApplication.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordingCommandDelegate.h"
#include "support/TestPki.h"

namespace {

using namespace pallad;
using Clock = std::chrono::steady_clock;

constexpr int kSequentialRequests = 200;
constexpr int kParallelDownloads = 32;
constexpr std::size_t kDownloadBytes = 1u << 20;
constexpr std::size_t kFileDownloadBytes = 256u << 20;
constexpr int kFileDownloadRounds = 2;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class Bench {
public:
    Bench() {
        const test::TestPki& pki = test::TestPki::shared();
        test::ServerOptions options;
        options.tls = true;
        options.certificateChainPem = pki.localhostLeaf().certificatePem + pki.intermediate().certificatePem;
        options.privateKeyPem = pki.localhostLeaf().privateKeyPem;
        server_ = std::make_unique<test::LoopbackHttpServer>(options, [](const test::ReceivedRequest& request) {
            test::ServerResponse response;
            response.body = request.target == "/big" ? std::string(kDownloadBytes, 'p') : "small answer";
            return response;
        });
        auto file = std::make_shared<const std::string>(kFileDownloadBytes, 'd');
        fileServer_ = std::make_unique<test::LoopbackHttpServer>(test::ServerOptions{}, [file](const test::ReceivedRequest&) {
            test::ServerResponse response;
            response.sharedBody = file;
            return response;
        });
        transport_ = std::make_shared<platform::CurlTransport>(platform::CurlTransport::Settings{pki.rootStoreFile()});
        platform::install({loop_, loop_, loop_, pool_, nullptr, std::make_shared<platform::SimApplication>(), nullptr,
                           transport_, nullptr, nullptr, nullptr, nullptr});
        // Results are sent from worker threads; the loop waiting for them must wake.
        delegate_->resultArrived = [] { g_main_context_wakeup(nullptr); };
        // As the page's delegate, which keeps no result once it is sent.
        delegate_->keepMessages = false;
        plugin_->setCommandDelegate(delegate_);
        plugin_->pluginInitialize();
    }
    ~Bench() { platform::install({}); }

    // Seconds for the sequential GETs through the plugin.
    double pluginSequential() {
        const auto start = Clock::now();
        for (int i = 0; i < kSequentialRequests; ++i) {
            const std::string callbackId = get("/small", i);
            while (delegate_->resultsFor(callbackId).empty()) g_main_context_iteration(nullptr, TRUE);
        }
        return secondsSince(start);
    }

    // Seconds for the same GETs with a fresh easy handle each.
    double curlSequential() {
        const auto start = Clock::now();
        const std::string url = server_->url("/small");
        const std::string roots = test::TestPki::shared().rootStoreFile().string();
        for (int i = 0; i < kSequentialRequests; ++i) {
            std::string body;
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_CAINFO, roots.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
                static_cast<std::string*>(out)->append(data, size * count);
                return size * count;
            });
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            if (curl_easy_perform(easy) != CURLE_OK) std::fprintf(stderr, "baseline request %d failed\n", i);
            curl_easy_cleanup(easy);
        }
        return secondsSince(start);
    }

    // The longest single turn of the main loop spent running its tasks while
    // the downloads run; and their total time.
    std::pair<double, double> parallelDownloads() {
        const auto start = Clock::now();
        std::vector<std::string> callbacks;
        for (int i = 0; i < kParallelDownloads; ++i) callbacks.push_back(get("/big", 1000 + i));
        auto allAnswered = [&] {
            return std::all_of(callbacks.begin(), callbacks.end(),
                               [&](const std::string& id) { return !delegate_->resultsFor(id).empty(); });
        };
        double longestTurn = 0;
        while (!allAnswered()) longestTurn = std::max(longestTurn, iterateMainLoop());
        return {longestTurn, secondsSince(start)};
    }

    // Seconds to download the file into `destination` through the plugin.
    double pluginFileDownload(const std::filesystem::path& destination) {
        const auto start = Clock::now();
        const std::string callbackId = "Download";
        auto command = PLDInvokedUrlCommand::withArguments(
            Json::array({fileServer_->url("/file"), Json::object(), destination.string(), 0, 60, true, "download"}),
            callbackId, PalladHttpPlugin::kClassName, "downloadFile");
        plugin_->invokeAction("downloadFile", *command);
        while (delegate_->count(callbackId) < downloads_ + 1) g_main_context_iteration(nullptr, TRUE);
        ++downloads_;
        const double seconds = secondsSince(start);
        if (delegate_->resultsFor(callbackId).back().status() != PLDCommandStatus_OK) {
            std::fprintf(stderr, "the download through the plugin failed\n");
        }
        return seconds;
    }

    // The growth of the peak resident memory, in KiB, while a GET of the
    // 256 MiB file answers the page with its body as `responseType`, up to
    // the callback script that carries it.
    long inMemoryResponse(const std::string& responseType) {
        const std::string callbackId = "InMemory" + responseType;
        auto command = PLDInvokedUrlCommand::withArguments(
            Json::array({fileServer_->url("/file"), Json::object(), 0, 60, true, responseType, callbackId}),
            callbackId, PalladHttpPlugin::kClassName, "get");
        const long before = bench::resetPeakResidentKiB();
        plugin_->invokeAction("get", *command);
        while (delegate_->count(callbackId) == 0) g_main_context_iteration(nullptr, TRUE);
        const long growth = bench::peakResidentKiB() - before;
        // The request's activity ends on the pool just after its result, and
        // must not outlive the platform the bench uninstalls at its end.
        while (NetworkActivityCounter::shared().activityCount() > 0) std::this_thread::yield();
        if (delegate_->resultsFor(callbackId).back().status() != PLDCommandStatus_OK) {
            std::fprintf(stderr, "the %s response held in memory failed\n", responseType.c_str());
        }
        return growth;
    }

    // Seconds `curl -o` takes for the same download.
    double curlFileDownload(const std::filesystem::path& destination) {
        const std::string commandLine =
            "curl --silent --show-error --output '" + destination.string() + "' " + fileServer_->url("/file");
        const auto start = Clock::now();
        if (std::system(commandLine.c_str()) != 0) std::fprintf(stderr, "curl -o failed\n");
        return secondsSince(start);
    }

private:
    // One turn of the main loop: waits for a source to be ready, then
    // dispatches; the seconds the dispatch took.
    static double iterateMainLoop() {
        GMainContext* context = g_main_context_default();
        g_main_context_acquire(context);
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        std::vector<GPollFD> fds(16);
        gint timeout = -1;
        gint needed = 0;
        while ((needed = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size()))) >
               static_cast<gint>(fds.size())) {
            fds.resize(static_cast<std::size_t>(needed));
        }
        g_poll(fds.data(), static_cast<guint>(needed), timeout);
        double dispatching = 0;
        if (g_main_context_check(context, priority, fds.data(), needed)) {
            const auto started = Clock::now();
            g_main_context_dispatch(context);
            dispatching = secondsSince(started);
        }
        g_main_context_release(context);
        return dispatching;
    }

    std::string get(const std::string& path, int requestId) {
        const std::string callbackId = "Http" + std::to_string(requestId);
        auto command = PLDInvokedUrlCommand::withArguments(
            Json::array({server_->url(path), Json::object(), 0, 30, true, "text", requestId}), callbackId,
            PalladHttpPlugin::kClassName, "get");
        plugin_->invokeAction("get", *command);
        return callbackId;
    }

    std::shared_ptr<platform::DesktopRunLoop> loop_ = std::make_shared<platform::DesktopRunLoop>();
    std::shared_ptr<platform::ThreadPool> pool_ = std::make_shared<platform::ThreadPool>(2);
    std::unique_ptr<test::LoopbackHttpServer> server_;
    std::unique_ptr<test::LoopbackHttpServer> fileServer_;
    std::size_t downloads_ = 0;
    std::shared_ptr<platform::CurlTransport> transport_;
    std::shared_ptr<test::RecordingCommandDelegate> delegate_ = std::make_shared<test::RecordingCommandDelegate>();
    std::shared_ptr<PalladHttpPlugin> plugin_ = std::make_shared<PalladHttpPlugin>();
};

}  // namespace

int main() {
    Bench bench;
    // Warm both paths (trust store, first handshakes) before measuring.
    bench.curlSequential();
    const double pallad = bench.pluginSequential();
    const double baseline = bench.curlSequential();
    bench::printSummary("http-seq", pallad * 1000, baseline * 1000, "ms");
    const auto [stall, total] = bench.parallelDownloads();
    std::printf("http-parallel: %d downloads of 1 MiB in %.1f ms, longest main-loop stall %.2f ms (target 10 ms)\n",
                kParallelDownloads, total * 1000, stall * 1000);
    const auto folder = std::filesystem::temp_directory_path() / ("pallad-http-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto destination = folder / "download.bin";
    long peakGrowth = 0;
    const auto [best, bestBaseline] = bench::bestInTurn(
        kFileDownloadRounds, bench::Better::Lower,
        [&] {
            std::filesystem::remove(destination);
            const long before = bench::resetPeakResidentKiB();
            const double seconds = bench.pluginFileDownload(destination);
            peakGrowth = std::max(peakGrowth, bench::peakResidentKiB() - before);
            return seconds;
        },
        [&] {
            std::filesystem::remove(destination);
            return bench.curlFileDownload(destination);
        });
    std::filesystem::remove_all(folder);
    for (const std::string type : {"arraybuffer", "text"}) {
        const double growth = bench.inMemoryResponse(type) / 1024.0;
        std::printf("response-256mib (%s): peak resident memory growth %.0f MiB, %.2f times the body\n", type.c_str(),
                    growth, growth / (kFileDownloadBytes >> 20));
    }
    const double megabytes = kFileDownloadBytes / 1e6;
    // Throughput: higher is better, so the ratio is baseline time over ours.
    std::printf("download-256mib: pallad %.0f MB/s, baseline (curl -o) %.0f MB/s, ratio %.2f (target >= 0.7); "
                "peak resident memory growth %.1f MiB (target < 64)\n",
                megabytes / best, megabytes / bestBaseline, bestBaseline / best, peakGrowth / 1024.0);
    return 0;
}

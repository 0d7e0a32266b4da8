// Benchmarks of the HTTP plugin against a loopback HTTPS server, on a real
// GLib main loop:
//   http-seq       200 sequential small GETs, command to response record,
//                  against libcurl's easy interface with a new handle each
//   http-parallel  32 concurrent 1 MiB downloads; the longest time the main
//                  loop could not run (a 1 ms ticker measures it)
// Prints "<name>: pallad <value> <unit>, baseline <value> <unit>, ratio <r>"
// and "http-parallel: ... longest main-loop stall <ms> ms".

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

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
        transport_ = std::make_shared<platform::CurlTransport>(platform::CurlTransport::Settings{pki.rootStoreFile()});
        platform::install({loop_, loop_, loop_, pool_, nullptr, std::make_shared<platform::SimApplication>(), nullptr,
                           transport_});
        plugin_->setCommandDelegate(delegate_);
        plugin_->pluginInitialize();
    }
    ~Bench() { platform::install({}); }

    // Seconds for the sequential GETs through the plugin.
    double pluginSequential() {
        const auto start = Clock::now();
        for (int i = 0; i < kSequentialRequests; ++i) {
            const std::string callbackId = get("/small", i);
            while (!delegate_->results.count(callbackId)) g_main_context_iteration(nullptr, TRUE);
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

    // The longest gap between ticks of a 1 ms ticker, beyond its period,
    // while the downloads run; and their total time.
    std::pair<double, double> parallelDownloads() {
        struct Ticker {
            Clock::time_point last = Clock::now();
            double longestGap = 0;
        } ticker;
        const guint source = g_timeout_add(
            1,
            +[](gpointer data) -> gboolean {
                auto& state = *static_cast<Ticker*>(data);
                const auto now = Clock::now();
                state.longestGap = std::max(state.longestGap, std::chrono::duration<double>(now - state.last).count());
                state.last = now;
                return G_SOURCE_CONTINUE;
            },
            &ticker);
        const auto start = Clock::now();
        std::vector<std::string> callbacks;
        for (int i = 0; i < kParallelDownloads; ++i) callbacks.push_back(get("/big", 1000 + i));
        auto allAnswered = [&] {
            return std::all_of(callbacks.begin(), callbacks.end(),
                               [&](const std::string& id) { return delegate_->results.count(id) > 0; });
        };
        while (!allAnswered()) g_main_context_iteration(nullptr, TRUE);
        const double total = secondsSince(start);
        g_source_remove(source);
        return {std::max(0.0, ticker.longestGap - 0.001), total};
    }

private:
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
    return 0;
}

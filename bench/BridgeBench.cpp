/*
 * Times a command's trip through the native bridge, once with a small JSON argument and once with
 * 1 MiB of binary data. Each bridge benchmark builds one Bridge, which joins a simulated platform,
 * a controller, an echo plugin and an engine that runs no script, then sends the same text through
 * it repeatedly. The baselines do only a JSON parse and dump, or two memory copies.
 * printBridgeSummaries reads the recorded times by function name after the run.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "Summary.h"
#include "base/Base64.h"
#include "base/JsonParser.h"
#include "core/PLDCommandDelegate.h"
#include "core/PLDCommandQueue.h"
#include "core/PLDPlugin.h"
#include "core/PLDPluginClassTable.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "platform/sim/SimPlatform.h"

namespace pallad::bench {
namespace {

// Answers every command with its first argument.
class BenchEcho final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "BenchEcho";
    BenchEcho() : PLDPlugin(kClassName) {
        addAction("echo", [this](const PLDInvokedUrlCommand& c) {
            const Json& argument = c.arguments().at(0);
            // Binary arguments go back as an array buffer and all others as JSON, so the two
            // commands exercise different result paths.
            auto result = argument.is_binary()
                              ? PLDPluginResult::resultWithStatusMessageAsArrayBuffer(PLDCommandStatus_OK,
                                                                                      argument.get_binary())
                              : PLDPluginResult(PLDCommandStatus_OK, argument);
            commandDelegate()->sendPluginResult(result, c.callbackId());
        });
    }
};

// An engine whose page only keeps the size of what it was sent.
class CountingEngine final : public PLDPlugin, public PLDWebViewEngineProtocol {
public:
    CountingEngine() : PLDPlugin("CountingEngine") {}
    bool initWithFrame(platform::Rect) override { return true; }
    std::shared_ptr<platform::WebView> engineWebView() const override { return nullptr; }
    std::optional<URL> url() const override { return std::nullopt; }
    void loadRequest(const PLDURLRequest&) override {}
    void loadHTMLString(const std::string&, const std::optional<URL>&) override {}
    // The script is neither run nor kept, and the completion is never called.
    void evaluateJavaScript(const std::string& script, platform::ScriptCompletion) override {
        bytes += script.size();
    }
    bool canLoadRequest(const PLDURLRequest&) const override { return true; }
    void updateWithInfo(const PLDWebViewEngineInfo&) override {}
    std::size_t bytes = 0;
};

// Members are built in declaration order, so the simulated platform exists before the controller
// and is destroyed after these pointers are released.
struct Bridge {
    platform::SimPlatform sim{1};
    std::shared_ptr<PLDViewController> controller = PLDViewController::create();
    std::shared_ptr<CountingEngine> engine = std::make_shared<CountingEngine>();

    Bridge() {
        // The table is shared, and the library may call a benchmark function several times to
        // settle its iteration count, so the same class is added repeatedly.
        PLDPluginClassTable::shared().add<BenchEcho>();
        controller->setPluginsMap({{"echo", BenchEcho::kClassName}});
        controller->setWebViewEngine(engine);
    }

    // The whole native path: decode the text, build and dispatch the
    // command, build the result and evaluate its callback script.
    void roundTrip(const std::string& text) {
        // The parse result is dereferenced unchecked, so the text must be valid JSON.
        controller->commandQueue()->executeBridgeMessage(*parseJson(text));
        // Drains the queued work inside the timed iteration, so that none of it carries over into
        // the next.
        sim.runUntilIdle();
    }
};

// The fields are callback id, plugin, action and arguments; the plugin field must match the key
// given to setPluginsMap.
const std::string kSmallCommand = R"(["Echo123456","echo","echo",[{"name":"pallad","n":7,"ok":true}]])";

// Builds a command around 1,048,576 bytes, which become 1,398,104 Base64 characters: 349,526
// groups of four.
std::string largeCommand() {
    std::vector<std::uint8_t> bytes(1 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
    return R"(["Echo9","echo","echo",[{"PLDType":"ArrayBuffer","data":")" + base64Encode(bytes) + R"("}]])";
}

void BridgeSmall(benchmark::State& state) {
    // Built outside the loop, so that setup is not timed.
    Bridge bridge;
    for (auto _ : state) bridge.roundTrip(kSmallCommand);
}

void BridgeSmallBaseline(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(kSmallCommand).dump());
}

void Bridge1MiB(benchmark::State& state) {
    Bridge bridge;
    const std::string text = largeCommand();
    for (auto _ : state) bridge.roundTrip(text);
    // Counts 1 MiB of payload per iteration, not the longer Base64 text; 100 iterations give
    // 104,857,600 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) << 20);
}

// The baseline: one copy of the Base64 text in and one out.
void Bridge1MiBBaseline(benchmark::State& state) {
    const std::string text = largeCommand();
    // Both buffers are allocated once, before timing, so the loop measures only the copies.
    std::string in(text.size(), '\0');
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(in.data(), text.data(), text.size());
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) << 20);
}

BENCHMARK(BridgeSmall);
BENCHMARK(BridgeSmallBaseline);
BENCHMARK(Bridge1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(Bridge1MiBBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

void printBridgeSummaries() {
    // Seconds become microseconds per operation, so a lower figure is better here, unlike the
    // throughput below.
    printSummary("bridge-small", secondsPerIteration("BridgeSmall") * 1e6,
                 secondsPerIteration("BridgeSmallBaseline") * 1e6, "us/op");
    auto mbPerSecond = [](const char* name) {
        const double seconds = secondsPerIteration(name);
        // Decimal megabytes: 1 MiB in 0.01 s gives about 104.9 MB/s. A missing time gives 0.
        return seconds > 0 ? (1 << 20) / seconds / 1e6 : 0;
    };
    printSummary("bridge-1mib", mbPerSecond("Bridge1MiB"), mbPerSecond("Bridge1MiBBaseline"), "MB/s");
}

}  // namespace pallad::bench

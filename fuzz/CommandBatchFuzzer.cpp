// Arbitrary bytes as a command batch and as a single bridge message: nothing
// may crash, leak or hang, and the bridge must still answer afterwards.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/PLDCommandQueue.h"
#include "core/PLDViewController.h"
#include "core/plugins/CorePlugins.h"
#include "base/Log.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"
#include "web/PLDWebViewEngine.h"

namespace {

using namespace pallad;

class QuietSink final : public LogSink {
public:
    void write(std::string_view) override {}
};

// One bridge built once and shared by every input, so state one input leaves behind is there for
// the next. The platform is declared first, so it is constructed before the controller and the
// engine and destroyed after them.
struct Bridge {
    platform::SimPlatform sim{1};
    std::shared_ptr<PLDViewController> controller = PLDViewController::create();
    std::shared_ptr<PLDWebViewEngine> engine = std::make_shared<PLDWebViewEngine>();

    Bridge() {
        setLogSink(std::make_shared<QuietSink>());
        registerCorePluginClasses();
        // The name "logger" must be mapped here, because the probe batch sent after each input
        // addresses it.
        controller->setPluginsMap({{"logger", "PLDLogger"}, {"engine", PLDWebViewEngine::kClassName}});
        engine->initWithFrame({0, 0, 390, 844});
        controller->setWebViewEngine(engine);
        controller->registerPluginWithClassName(engine, PLDWebViewEngine::kClassName);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Bridge bridge;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto& queue = *bridge.controller->commandQueue();

    queue.enqueueCommandBatch(text);
    queue.executePending();
    // Parsing without exceptions gives a discarded value for malformed text, so only well-formed
    // JSON becomes a bridge message, while the batch call above gets the raw bytes either way.
    if (auto message = Json::parse(text, nullptr, false); !message.is_discarded()) {
        queue.executeBridgeMessage(std::move(message));
    }
    bridge.sim.runUntilIdle();

    // Whatever came before, the next well-formed batch still runs.
    queue.enqueueCommandBatch(R"([["probe","logger","logLevel",["LOG","alive"]]])");
    queue.executePending();
    bridge.sim.runUntilIdle();
    // The abort turns a command still marked as executing after the probe into a finding.
    if (queue.currentlyExecuting()) std::abort();
    // The bridge outlives this input, so its web view is cleared before the next one.
    dynamic_cast<platform::SimWebView&>(*bridge.engine->engineWebView()).clearScripts();
    return 0;
}

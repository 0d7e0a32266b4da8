#include "support/BridgeFixture.h"

#include "core/plugins/CorePlugins.h"

namespace pallad::test {

BridgeFixture::BridgeFixture() {
    registerCorePluginClasses();
    registerTestPluginClasses();
    controller->setPluginsMap({{"Echo", TestEchoPlugin::kClassName}, {"logger", "PLDLogger"}});
    controller->setWebViewEngine(engine);
    controller->registerPluginWithClassName(engine, SimWebViewEngine::kClassName);
}

BridgeFixture::~BridgeFixture() {
    sim.runUntilIdle();
    EXPECT_EQ(engine->simWebView().offMainThreadEvaluations(), 0) << "a script was evaluated off the main thread";
    platform::CapturingLogSink::uninstall();
}

void BridgeFixture::post(const Json& command) { engine->postMessage(command); }

std::string BridgeFixture::lastScript() const {
    const auto& all = engine->simWebView().evaluatedScripts();
    return all.empty() ? std::string() : all.back();
}

std::shared_ptr<TestEchoPlugin> BridgeFixture::echo() {
    return std::dynamic_pointer_cast<TestEchoPlugin>(controller->getCommandInstance("echo"));
}

}  // namespace pallad::test

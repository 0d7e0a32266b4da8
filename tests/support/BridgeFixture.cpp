/*
 * Wires a controller, its web view engine and the test plugins together, and checks after each
 * test that no script ran off the main thread. Tests post commands and read back the scripts
 * evaluated on the page.
 */
#include "support/BridgeFixture.h"

#include "core/plugins/CorePlugins.h"

namespace pallad::test {

BridgeFixture::BridgeFixture() {
    registerCorePluginClasses();
    registerTestPluginClasses();
    controller->setPluginsMap({{"Echo", TestEchoPlugin::kClassName}, {"logger", "PLDLogger"}});
    engine->initWithFrame({0, 0, 390, 844});
    controller->setWebViewEngine(engine);
    controller->registerPluginWithClassName(engine, PLDWebViewEngine::kClassName);
    logs->clear();  // each test reads only what it caused
}

BridgeFixture::~BridgeFixture() {
    // Work still queued may evaluate scripts, so it must finish before the check below.
    sim.runUntilIdle();
    EXPECT_EQ(page().offMainThreadEvaluations(), 0) << "a script was evaluated off the main thread";
    platform::CapturingLogSink::uninstall();
}

void BridgeFixture::post(const Json& command) { page().postMessage("pallad", command); }

std::string BridgeFixture::lastScript() const {
    const auto& all = page().evaluatedScripts();
    return all.empty() ? std::string() : all.back();
}

std::shared_ptr<TestEchoPlugin> BridgeFixture::echo() {
    return std::dynamic_pointer_cast<TestEchoPlugin>(controller->getCommandInstance("echo"));
}

}  // namespace pallad::test

/*
 * Builds an application from a bundle written for the test, starts it through PLDApplicationMain
 * and tears it down again. A test calls makeBundle, then launch, and only then page, which needs a
 * controller.
 */
#include "support/AppFixture.h"

#include "core/PLDAppDataHome.h"
#include "core/PLDTimer.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "core/plugins/CorePlugins.h"
#include "support/TestPlugins.h"
#include "web/WebPlugins.h"

namespace pallad::test {

AppFixture::AppFixture() {
    registerCorePluginClasses();
    registerWebPluginClasses();
    registerTestPluginClasses();
    PLDTimer::clearAll();
    PLDAppDataHome::setCurrent(PLDAppDataHome::open(dataHome.path()));
}

AppFixture::~AppFixture() {
    // The application goes first, then the loop runs what is still queued, while the platform and
    // the data home still exist.
    app.reset();
    sim.runUntilIdle();
    PLDAppDataHome::setCurrent(std::nullopt);
    platform::CapturingLogSink::uninstall();
}

void AppFixture::makeBundle(const std::string& config, const std::string& info,
                            std::map<std::string, std::string> files) {
    files["config.xml"] = "<?xml version='1.0' encoding='utf-8'?>\n<widget id='org.example.demo'>" + config +
                          "</widget>\n";
    files["Info.plist"] = TempBundle::infoPlist(info);
    // Drops the old bundle before the new one is made.
    bundle.reset();
    bundle = std::make_unique<TempBundle>(files);
}

int AppFixture::launch(std::shared_ptr<PLDAppDelegate> delegate) {
    app = std::move(delegate);
    const int status = PLDApplicationMain(app);
    sim.runUntilIdle();
    // An exit status recorded by the application wins over the one main returned.
    return sim.application().exitStatus.value_or(status);
}

platform::SimWebView& AppFixture::page() {
    return dynamic_cast<platform::SimWebView&>(*controller().webViewEngine()->engineWebView());
}

}  // namespace pallad::test

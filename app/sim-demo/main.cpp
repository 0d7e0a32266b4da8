// Runs the bridge against the simulated web view: the "page" sends commands,
// and every script the native side would evaluate in the page is printed.

#include <cstdio>
#include <iostream>

#include "core/PLDCommandDelegate.h"
#include "core/PLDCommandQueue.h"
#include "core/PLDPluginClassTable.h"
#include "core/PLDViewController.h"
#include "core/plugins/CorePlugins.h"
#include "base/Log.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWebView.h"
#include "web/PLDWebViewEngine.h"

namespace {

using namespace pallad;

// A demonstration plugin: echoes its argument, counts, and answers later.
class DemoEcho final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "DemoEcho";

    DemoEcho() : PLDPlugin(kClassName) {
        addAction("echo", [this](const PLDInvokedUrlCommand& c) {
            send(c, PLDPluginResult(PLDCommandStatus_OK, c.argumentAtIndex(0)));
        });
        // The default is itself binary because get_binary() throws on a JSON value of another
        // type.
        addAction("bytes", [this](const PLDInvokedUrlCommand& c) {
            const Json bytes = c.argumentAtIndex(0, Json::binary({}), PLDArgumentKind::ByteBuffer);
            send(c, PLDPluginResult::resultWithStatusMessageAsArrayBuffer(PLDCommandStatus_OK, bytes.get_binary()));
        });
        // Answers one call several times: with 3 it sends 1 and 2 with keepCallback set, then 3
        // with it cleared, which marks the last result. A count below 1 sends nothing.
        addAction("count", [this](const PLDInvokedUrlCommand& c) {
            const int to = c.argumentAtIndex(0, 3, PLDArgumentKind::Number).get<int>();
            for (int i = 1; i <= to; ++i) {
                auto result = PLDPluginResult::resultWithStatusMessageAsInt(PLDCommandStatus_OK, i);
                result.setKeepCallback(i < to);
                send(c, result);
            }
        });
        // The job captures the delegate and a copy of the command, not the plugin or the reference
        // parameter, so it uses neither once this action has returned.
        addAction("later", [this](const PLDInvokedUrlCommand& c) {
            auto delegate = commandDelegate();
            delegate->runInBackground([delegate, c] {
                delegate->sendPluginResult(
                    PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK, "from the background"),
                    c.callbackId());
            });
        });
    }

private:
    void send(const PLDInvokedUrlCommand& c, const PLDPluginResult& result) {
        commandDelegate()->sendPluginResult(result, c.callbackId());
    }
};

// Puts native log lines on standard output with a prefix, so that they appear in order among the
// page's messages and evaluated scripts.
class PrefixedSink final : public LogSink {
public:
    void write(std::string_view line) override { std::cout << "  native log | " << line << '\n'; }
};

}  // namespace

int main() {
    // Set before the platform and the plugins exist, so that lines logged during their set-up get
    // the prefix too.
    setLogSink(std::make_shared<PrefixedSink>());
    platform::SimPlatform sim;
    registerCorePluginClasses();
    PLDPluginClassTable::shared().add<DemoEcho>();

    auto controller = PLDViewController::create();
    // The keys are the service names that messages carry and the values are class names: "Echo" in
    // a message leads to DemoEcho.
    controller->setPluginsMap({{"Echo", DemoEcho::kClassName}, {"Console", "PLDLogger"}});
    auto engine = std::make_shared<PLDWebViewEngine>();
    engine->initWithFrame(platform::application().mainScreenBounds());
    controller->setWebViewEngine(engine);
    controller->registerPluginWithClassName(engine, PLDWebViewEngine::kClassName);
    // The cast to a reference throws std::bad_cast if the engine's view is not the simulated one.
    auto& page = dynamic_cast<platform::SimWebView&>(*engine->engineWebView());

    // Kept across steps, so that each step prints only the scripts added since the one before.
    std::size_t shown = 0;
    // Posts one message, lets the simulated platform run until idle, and only then reads the
    // scripts, since answers may come after postMessage returns. Json::parse throws on bad syntax,
    // so even the malformed commands below have to be valid JSON.
    auto step = [&](const char* title, const char* message) {
        std::cout << "\npage -> native  " << title << "\n  message    | " << message << '\n';
        page.postMessage("pallad", Json::parse(message));
        sim.runUntilIdle();
        const auto& scripts = page.evaluatedScripts();
        for (; shown < scripts.size(); ++shown) std::cout << "  page eval  | " << scripts[shown] << '\n';
    };

    std::cout << "Pallad bridge on the simulated web view\n";
    // A command is an array of callback id, service, action and arguments.
    step("a string round trip", R"(["Echo1","Echo","echo",["hello, page"]])");
    step("a dictionary", R"(["Echo2","Echo","echo",[{"answer":42,"list":[1,2,3]}]])");
    // The Base64 text "AAEC/w==" stands for the four bytes 0, 1, 2 and 255.
    step("an array buffer", R"(["Echo3","Echo","bytes",[{"PLDType":"ArrayBuffer","data":"AAEC/w=="}]])");
    step("an event stream (keepCallback)", R"(["Echo4","Echo","count",[3]])");
    step("a result sent from a background thread", R"(["Echo5","Echo","later",[]])");
    // The callback id is null here, so the command names no callback to answer.
    step("a console line", R"([null,"Console","logLevel",["WARN","written by the page"]])");
    // From here on the commands are wrong on purpose, each in one way: "Nope" is not in the
    // plugins map, DemoEcho adds no action "nothing", the third has two elements instead of four,
    // "%" is outside the Base64 alphabet, and the last id contains a space.
    step("an unknown service", R"(["Nope1","Nope","echo",[]])");
    step("an unknown action", R"(["Echo6","Echo","nothing",[]])");
    step("a malformed command", R"(["Echo7","Echo"])");
    step("invalid Base64", R"(["Echo8","Echo","bytes",[{"PLDType":"ArrayBuffer","data":"%%%"}]])");
    step("an invalid callback id", R"(["bad id","Echo","echo",[1]])");
    std::cout << "\nThe bridge kept running through every malformed message.\n";
    return 0;
}

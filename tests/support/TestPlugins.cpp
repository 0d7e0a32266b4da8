/*
 * Implements a plugin whose actions each exercise one way a command can run: answering at once,
 * repeatedly, from the background, with an exception, or by calling back into the script or the
 * queue. Each action records its call before doing anything else, so `calls` shows it even when
 * the action then throws. Direct answers go through the command delegate under the command's
 * callback id. The registration function puts this and the other test plugin classes into the
 * shared class table.
 */
#include "support/TestPlugins.h"

#include <stdexcept>

#include "core/PLDCommandDelegate.h"
#include "core/PLDCommandQueue.h"
#include "core/PLDPluginClassTable.h"
#include "core/PLDViewController.h"
#include "platform/Platform.h"
#include "platform/sim/SimRunLoop.h"

namespace pallad::test {

TestEchoPlugin::TestEchoPlugin() : PLDPlugin(kClassName) {
    addAction("echo", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        answer(c, PLDPluginResult(PLDCommandStatus_OK, c.argumentAtIndex(0)));
    });
    addAction("echoBytes", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        const Json& bytes = c.arguments().at(0);
        answer(c, PLDPluginResult::resultWithStatusMessageAsArrayBuffer(PLDCommandStatus_OK, bytes.get_binary()));
    });
    addAction("multipart", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        answer(c, PLDPluginResult::resultWithStatusMessageAsMultipart(PLDCommandStatus_OK, c.arguments()));
    });
    // Sends 0 to n-1 and keeps the callback open for all but the last. With 3, results 0 and 1
    // keep it and 2 closes it; with 0 or no argument nothing is sent.
    addAction("stream", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        const int n = c.argumentAtIndex(0, 0).get<int>();
        for (int i = 0; i < n; ++i) {
            auto result = PLDPluginResult::resultWithStatusMessageAsInt(PLDCommandStatus_OK, i);
            result.setKeepCallback(i + 1 < n);
            answer(c, result);
        }
    });
    // The argument is in milliseconds, the clock in seconds: 250 advances it by 0.25. The cast
    // throws std::bad_cast unless the platform clock is a SimRunLoop.
    addAction("sleep", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        // As if the action had taken that long.
        auto& loop = dynamic_cast<platform::SimRunLoop&>(platform::clock());
        loop.advanceClock(c.argumentAtIndex(0, 0).get<double>() / 1000);
    });
    addAction("later", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        // The sender and the value are captured by value because `c` is only a reference, which
        // may be gone when the background work runs.
        commandDelegate()->runInBackground([reply = resultSender(c), value = c.argumentAtIndex(0)] {
            reply(PLDPluginResult(PLDCommandStatus_OK, value));
        });
    });
    addAction("evalNow", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        commandDelegate()->evalJs(c.argumentAtIndex(0, "").get<std::string>());
    });
    // Runs the queue's pending commands while this action is still on the stack.
    addAction("nested", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        viewController()->commandQueue()->executePending();
    });
    // The bytes 0xff and 0xfe never occur in UTF-8, so the string in this result is not valid
    // text.
    addAction("unencodable", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        answer(c, PLDPluginResult(PLDCommandStatus_OK, Json::array({std::string("\xff\xfe")})));
    });
    addAction("fail", [this](const PLDInvokedUrlCommand& c) {
        record(c);
        throw std::runtime_error(c.argumentAtIndex(0, "failed").get<std::string>());
    });
}

// Held URLs are claimed without a response, leaving the task open; owned ones are answered at
// once; others are declined. A URL containing both markers counts as held.
std::optional<bool> TestEchoPlugin::overrideSchemeTask(const std::shared_ptr<platform::URLSchemeTask>& task) {
    if (task->url().find("/plugin-held/") != std::string::npos) return true;
    if (task->url().find("/plugin-owned/") == std::string::npos) return false;
    // Static, because the response is given a pointer into this string, and the bytes then stay
    // valid after the call returns.
    static const std::string body = "from the plugin";
    task->respond(200, {{"Content-Type", "text/plain"}},
                  {reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), nullptr});
    return true;
}

void TestEchoPlugin::pluginInitialize() {
    // Counts only initialisations at which both the delegate and the view controller were already
    // set.
    if (commandDelegate() && viewController()) ++initializedWithDelegate;
}

void TestEchoPlugin::record(const PLDInvokedUrlCommand& command) {
    // The thread id shows where the action ran.
    calls.push_back({command.methodName(), command.arguments(), std::this_thread::get_id()});
}

void TestEchoPlugin::answer(const PLDInvokedUrlCommand& command, const PLDPluginResult& result) {
    commandDelegate()->sendPluginResult(result, command.callbackId());
}

void registerTestPluginClasses() {
    auto& classes = PLDPluginClassTable::shared();
    classes.add<TestEchoPlugin>();
    classes.add<QualifiedPlugin>();
    classes.add<TestNavigationJudge<1>>();
    classes.add<TestNavigationJudge<2>>();
}

}  // namespace pallad::test

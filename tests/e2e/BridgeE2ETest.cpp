#include <gtest/gtest.h>

#include "core/PLDNotificationCenter.h"
#include "e2e/DesktopAppFixture.h"
#include "platform/Platform.h"

namespace pallad::test {
namespace {

// A page that runs `body` once the bridge is ready, with `exec`, `report`
// (logs "RESULT <json>") and `done` (closes the window).
std::string page(const std::string& body) {
    return R"(<!doctype html><html><head><meta charset="utf-8"><script src="pallad.js"></script><script>
function report(value) { console.log('RESULT ' + JSON.stringify(value)); }
function done() { setTimeout(function () { window.close(); }, 50); }
document.addEventListener('deviceready', function () {
  var exec = pallad.require('pallad/exec');
  )" + body + R"(
});
</script></head><body>e2e</body></html>)";
}

using Bridge = DesktopAppFixture;

TEST_F(Bridge, EveryJsonTypeMakesTheRoundTrip) {
    makeBundle("", page(R"(
  var values = [null, true, false, 0, -3, 1.5, 1e21, "text ü \u2028 '\"\\", [1, [2, []]], {a: {b: "c"}, d: []}];
  var left = values.length;
  values.forEach(function (value, i) {
    exec(function (echoed) { report([i, echoed]); if (--left === 0) done(); },
         function (e) { report(['failed', i, e]); done(); }, 'Echo', 'echo', [value]);
  });)"));
    ASSERT_EQ(run(), 0);
    const auto lines = results();
    ASSERT_EQ(lines.size(), 10u);
    const Json expected = Json::parse(R"([null, true, false, 0, -3, 1.5, 1e21, "text ü \u2028 '\"\\",
                                          [1, [2, []]], {"a": {"b": "c"}, "d": []}])");
    for (const auto& line : lines) {
        const Json pair = Json::parse(line);
        const auto index = pair[0].get<std::size_t>();
        // A null argument arrives as absent and comes back as null.
        EXPECT_EQ(pair[1], index < expected.size() ? expected[index] : Json()) << line;
    }
}

TEST_F(Bridge, ArrayBuffersAndMultipartResults) {
    makeBundle("", page(R"(
  exec(function (buffer) {
    report(['bytes', buffer instanceof ArrayBuffer, Array.from(new Uint8Array(buffer))]);
    exec(function (parts) {
      report(['parts', parts[0] instanceof ArrayBuffer, Array.from(new Uint8Array(parts[0])), parts[1], parts[2]]);
      done();
    }, null, 'Echo', 'multipart', [new Uint8Array([9, 8]).buffer, 'text', 3]);
  }, null, 'Echo', 'echoBytes', [new Uint8Array([0, 1, 2, 255])]);)"));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), (std::vector<std::string>{R"(["bytes",true,[0,1,2,255]])",
                                                   R"(["parts",true,[9,8],"text",3])"}));
}

TEST_F(Bridge, AnEventStreamKeepsItsCallbackUntilTheLastResult) {
    makeBundle("", page(R"(
  var seen = [];
  exec(function (n) {
    seen.push(n);
    if (seen.length === 3) setTimeout(function () { report(seen); done(); }, 200);
  }, null, 'Echo', 'stream', [3]);)"));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), std::vector<std::string>{"[0,1,2]"});
}

TEST_F(Bridge, FailuresReachTheFailureCallback) {
    makeBundle("", page(R"(
  exec(function () { report('success?'); done(); },
       function (message) { report(['failure', message]); done(); }, 'Echo', 'fail', ['broken']);)"));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), std::vector<std::string>{R"(["failure","broken"])"});
}

TEST_F(Bridge, LifecycleEventsArriveAsDocumentEvents) {
    makeBundle("", page(R"(
  ['resign', 'pause', 'resume', 'active'].forEach(function (name) {
    document.addEventListener(name, function () { report(name); if (name === 'active') done(); });
  });
  report('ready');)"));
    int token = 0;
    PLDNotificationCenter::defaultCenter().addObserver(&token, PLDPageDidLoadNotification, nullptr, [&](const PLDNotification&) {
        platform::timers().schedule("raise lifecycle events", 0.3, [this] {
            using platform::ApplicationEvent;
            for (auto event : {ApplicationEvent::WillResignActive, ApplicationEvent::DidEnterBackground,
                               ApplicationEvent::WillEnterForeground, ApplicationEvent::DidBecomeActive}) {
                desktop.application().raise(event);
            }
        });
    });
    ASSERT_EQ(run(), 0);
    PLDNotificationCenter::defaultCenter().removeObserver(&token);
    EXPECT_EQ(results(), (std::vector<std::string>{R"("ready")", R"("resign")", R"("pause")", R"("resume")",
                                                   R"("active")"}));
}

}  // namespace
}  // namespace pallad::test

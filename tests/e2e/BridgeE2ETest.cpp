/*
 * Runs small pages in the real web view and checks what passes between their script and the native
 * side. A test writes a bundle with its page, runs the application until the page closes its
 * window, then compares the page's console reports with the expected JSON. The cases cover plugin
 * calls and their failures, lifecycle events, the app scheme, large byte answers and dialogs. An
 * exit status of 0 is checked before the results, since a page that never finishes ends in the
 * time-out status.
 */
#include <gtest/gtest.h>

#include "core/PLDNotificationCenter.h"
#include "e2e/DesktopAppFixture.h"
#include "platform/Platform.h"

namespace pallad::test {

namespace {

using Bridge = DesktopAppFixture;

TEST_F(Bridge, EveryJsonTypeMakesTheRoundTrip) {
    // Answers may come back in any order, so each report carries the index of its value and the
    // window closes when the count of open calls reaches 0. A failure closes it at once, which
    // leaves fewer than ten lines unless it was the last answer.
    makeBundle("", bridgePage(R"(
  var values = [null, true, false, 0, -3, 1.5, 1e21, "text ü \u2028 '\"\\", [1, [2, []]], {a: {b: "c"}, d: []}];
  var left = values.length;
  values.forEach(function (value, i) {
    exec(function (echoed) { report([i, echoed]); if (--left === 0) done(); },
         function (e) { report(['failed', i, e]); done(); }, 'Echo', 'echo', [value]);
  });)"));
    ASSERT_EQ(run(), 0);
    const auto lines = results();
    ASSERT_EQ(lines.size(), 10u);
    // Both sides are compared as parsed JSON, so spelling does not matter: the page writes 1e21 as
    // 1e+21 and the two are still equal.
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
    // The second call is made inside the first one's callback, which fixes the order of the two
    // reports. Neither call has a failure callback, so an error shows up as a time-out. The
    // arguments are a Uint8Array in one call and a plain ArrayBuffer in the other, and both come
    // back as ArrayBuffer.
    makeBundle("", bridgePage(R"(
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
    // The report waits 200 ms after the third result and prints the list as it is by then, so a
    // surplus fourth result within that time would appear in it.
    makeBundle("", bridgePage(R"(
  var seen = [];
  exec(function (n) {
    seen.push(n);
    if (seen.length === 3) setTimeout(function () { report(seen); done(); }, 200);
  }, null, 'Echo', 'stream', [3]);)"));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), std::vector<std::string>{"[0,1,2]"});
}

TEST_F(Bridge, FailuresReachTheFailureCallback) {
    // The success callback also reports and closes the window, so a wrong outcome shows as a
    // readable difference and not as a time-out.
    makeBundle("", bridgePage(R"(
  exec(function () { report('success?'); done(); },
       function (message) { report(['failure', message]); done(); }, 'Echo', 'fail', ['broken']);)"));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), std::vector<std::string>{R"(["failure","broken"])"});
}

// A feature the bundle lacks, or an action its plugin lacks, is answered at
// once, and the page's promise rejects naming the call.
TEST_F(Bridge, CallsToAFeatureOrAnActionTheAppLacksRejectAtOnce) {
    // The bundle maps only Echo, so the toast call fails for want of a class (status 2). The
    // second call starts in that rejection's handler and finds the plugin but not the action
    // (status 7), which keeps the reports in order.
    makeBundle("", bridgePage(R"(
  var Service = pallad.require('pallad/bridge').Service;
  function fields(e) { return [e.name, e.message, e.service, e.action, e.resultStatus]; }
  pallad.plugins.toast.show({ message: 'm' }).then(function () { report('shown?'); done(); }, function (e) {
    report(fields(e));
    new Service('Echo').call('shine', []).then(function () { report('shone?'); done(); }, function (e) {
      report(fields(e));
      done();
    });
  });)"));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), (std::vector<std::string>{
                             R"(["PalladError","Toast.show: Class not found: Toast","Toast","show",2])",
                             R"(["PalladError","Echo.shine: Invalid action: shine","Echo","shine",7])",
                         }));
    EXPECT_TRUE(logs->contains(
        "ERROR: Plugin 'Toast' not found, or is not a PLDPlugin. Check your plugin mapping in config.xml."));
    EXPECT_TRUE(logs->contains("ERROR: Method 'shine:' not defined in Plugin 'Echo'"));
}

// Half a surrogate pair reaches the plugin as U+FFFD and the call is
// answered; a message nested too deeply to read is logged with the reason.
TEST_F(Bridge, HalfASurrogatePairIsAnsweredAndAnUnreadableMessageIsLoggedWithItsReason) {
    // The nested array is posted straight to the message handler, past exec, so no callback waits
    // for it and only the log can show its fate. Each level is one opening bracket in the text, so
    // the reader gives up at byte 512, before the 600 levels are through.
    makeBundle("", bridgePage(R"(
  exec(function (echoed) {
    report(echoed);
    var deep = [];
    for (var i = 0; i < 600; i++) deep = [deep];
    window.webkit.messageHandlers.pallad.postMessage(deep);
    done();
  }, function (e) { report(['failed', e]); done(); }, 'Echo', 'echo', ['half a pair: \uD83D']);)"));
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), std::vector<std::string>{"\"half a pair: \uFFFD\""});
    EXPECT_TRUE(logs->contains("The script message pallad cannot be read: syntax error at byte 512: nesting too deep"));
    // An unreadable message is passed on as null, which then fails the check of the command's
    // shape. This is why one message leaves two log lines.
    EXPECT_TRUE(logs->contains(
        "ERROR: A command must be an array of callback id, service, action and arguments: it is null."));
}

TEST_F(Bridge, LifecycleEventsArriveAsDocumentEvents) {
    // The page reports "ready" once its listeners are in place, and "active", the last event
    // raised, ends the run.
    makeBundle("", bridgePage(R"(
  ['resign', 'pause', 'resume', 'active'].forEach(function (name) {
    document.addEventListener(name, function () { report(name); if (name === 'active') done(); });
  });
  report('ready');)"));
    int token = 0;
    // The address of token identifies the observer, so the removal after the run must use the same
    // variable. The callbacks refer to this test object and must not outlive it.
    PLDNotificationCenter::defaultCenter().addObserver(&token, PLDPageDidLoadNotification, nullptr, [&](const PLDNotification&) {
        // The page adds its listeners only at deviceready, so the events are held back for 0.3 s
        // after the load; raised earlier, they could pass unheard.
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

namespace pallad::test {
namespace {

using AppSchemeE2E = DesktopAppFixture;

TEST_F(AppSchemeE2E, PagesLoadAndFetchThroughTheAppScheme) {
    // The answers keep the order of the calls whichever fetch ends first. Each is cut to its first
    // four fields in the first report, and only the body of info.json is reported, on a line of
    // its own.
    makeBundle(std::string(kNavigationFilterFeature) + R"(<preference name="scheme" value="app"/>)", bridgePage(R"(
  function get(path) {
    return fetch(path).then(function (r) {
      return r.text().then(function (body) {
        return [path, r.status, r.headers.get('Content-Type'), r.headers.get('Cache-Control'), body];
      });
    });
  }
  Promise.all([get('data/info.json'), get('missing.js'), get('some/route')]).then(function (answers) {
    report([location.href, window.PLD_ASSETS_URL].concat(answers.map(function (a) { return a.slice(0, 4); })));
    report(answers[0][4]);
    done();
  });)"),
               {{"www/data/info.json", R"({"ok":true})"}});
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(results().size(), 2u);
    // A missing path with a file extension gets 404 but keeps the type of that extension, while
    // some/route, which has none, is answered with 200 as an HTML page.
    EXPECT_EQ(Json::parse(results()[0]), Json::parse(R"(["app://localhost/index.html", "app://localhost",
        ["data/info.json", 200, "application/json", "no-cache"],
        ["missing.js", 404, "text/javascript", "no-cache"],
        ["some/route", 200, "text/html", "no-cache"]])"));
    // The body is text that the page turned into JSON once more, hence the escaped quotes inside a
    // quoted string.
    EXPECT_EQ(results()[1], R"("{\"ok\":true}")");
}

}  // namespace
}  // namespace pallad::test

namespace pallad::test {
namespace {

using ByteResultsE2E = DesktopAppFixture;

// A byte answer large enough to go by reference arrives whole, through one
// fetch of the app scheme, and cannot be fetched again; a sandboxed frame
// handed its address first, which tries it with and without CORS, takes
// nothing from the page.
TEST_F(ByteResultsE2E, ArriveWholeThroughOneFetchThatNoForeignFrameCanTake) {
    // The page replaces fetch with a wrapper that hands the address to the frame and waits for its
    // reply before fetching. The frame's srcdoc document has the address about:srcdoc, which the
    // about:* entry matches, and its closing script tag is split so that it does not end the
    // page's own script. The bytes follow i * 7 + (i >> 8), so byte 0 is 0 but byte 256 is 1, and
    // a shifted or repeated block is noticed.
    makeBundle(std::string(kNavigationFilterFeature) +
                   R"(<preference name="scheme" value="app"/><allow-navigation href="about:*"/>)",
               bridgePage(R"(
  var frame = document.createElement('iframe');
  frame.sandbox = 'allow-scripts';
  frame.srcdoc = '<script>addEventListener("message", function (e) {' +
    'function tell(how) { return function (r) { return how + " " + (r.type === "opaque" ? "opaque" : r.status); }; }' +
    'Promise.all([fetch(e.data).then(tell("cors"), function () { return "cors refused"; }),' +
    '  fetch(e.data, {mode: "no-cors"}).then(tell("no-cors"), function () { return "no-cors refused"; })])' +
    '.then(function (seen) { parent.postMessage(seen, "*"); }); });</scr' + 'ipt>';
  frame.onload = function () {
    var pageFetch = window.fetch, urls = [], frameSaw = null;
    window.fetch = function (url, init) {
      urls.push(String(url));
      return new Promise(function (resolve) {
        addEventListener('message', function (e) { frameSaw = e.data; resolve(); }, {once: true});
        frame.contentWindow.postMessage(String(url), '*');
      }).then(function () { return pageFetch(url, init); });
    };
    var size = 300 * 1024, sent = new Uint8Array(size);
    for (var i = 0; i < size; i++) sent[i] = (i * 7 + (i >> 8)) & 255;
    exec(function (buffer) {
      var got = new Uint8Array(buffer), same = got.length === size;
      for (var j = 0; same && j < size; j++) same = got[j] === sent[j];
      pageFetch(urls[0], {headers: {'Pallad-Byte-Result': '1'}}).then(function (again) {
        report({same: same, length: got.length, fetches: urls.length, frameSaw: frameSaw, again: again.status});
        done();
      });
    }, function (e) { report({failed: String(e), frameSaw: frameSaw}); done(); }, 'Echo', 'echoBytes', [sent.buffer]);
  };
  document.body.appendChild(frame);)"));
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(results().size(), 1u) << results().front();
    const Json answer = Json::parse(results().front());
    // An address serves one fetch, so intact bytes also show that the frame's attempts, made
    // first, did not use it up.
    EXPECT_EQ(answer["same"], true);
    EXPECT_EQ(answer["length"], 300 * 1024);
    // The repeated fetch goes through the saved original function and is not counted here.
    EXPECT_EQ(answer["fetches"], 1);
    EXPECT_EQ(answer["again"], 404);
}

}  // namespace
}  // namespace pallad::test

namespace pallad::test {
namespace {

using DialogsE2E = DesktopAppFixture;

TEST_F(DialogsE2E, ThePageGetsTheAnswersOfItsDialogs) {
    // Each dialog call blocks the script until it is answered, so the dialogs appear one at a time
    // in the order written.
    makeBundle("", bridgePage(R"(
  alert('first');
  var sure = confirm('sure?');
  var name = prompt('name?', 'Ada');
  var again = prompt('again?', 'x');
  report([sure, name, again]);
  done();)"));
    std::vector<std::string> shown;
    // The handler fills shown by reference, so the list has to live until the run is over. Button
    // 1 turns into false for confirm and null for prompt, and button 0 returns the typed text. The
    // alert matches none of the messages and takes the last answer.
    desktop.alerts().setAutomaticAnswer([&](const platform::AlertRequest& request) {
        shown.push_back(request.title + ": " + request.message);
        if (request.message == "sure?") return std::optional<platform::AlertAnswer>({1, ""});     // Cancel
        if (request.message == "name?") return std::optional<platform::AlertAnswer>({0, "Grace"}); // OK
        if (request.message == "again?") return std::optional<platform::AlertAnswer>({1, ""});    // Cancel
        return std::optional<platform::AlertAnswer>({0, ""});
    });
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(results(), std::vector<std::string>{R"([false,"Grace",null])"});
    // The title before each message is the display name that the fixture writes into Info.plist.
    EXPECT_EQ(shown, (std::vector<std::string>{"E2E: first", "E2E: sure?", "E2E: name?", "E2E: again?"}));
}

}  // namespace
}  // namespace pallad::test

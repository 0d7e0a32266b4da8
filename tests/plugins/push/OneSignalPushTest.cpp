/*
 * Drives the push plugin between a simulated push client and a recording delegate: client events
 * go in at one side, and the results the page would get come out at the other. Events from the
 * client are handled on the main loop, so a test runs the loop before it looks at results. Nearly
 * everything depends on init, which starts the client, picks the delegate that gets all answers,
 * and releases what was held before. That state belongs to the process, not to the plugin object,
 * so the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "OneSignalPush.h"
#include "PushRecords.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDViewController.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/PluginHarness.h"
#include "support/TempBundle.h"
#include "web/PLDIntentAndNavigationFilter.h"

namespace pallad::test {
namespace {

using platform::PushNotification;
using platform::PushObserverKind;
using platform::PushOpenedResult;

// Without a text of its own the notification gets a readable record with just its id. Tests pass
// broken text to see what happens when the record cannot be parsed.
PushNotification notification(const std::string& id, std::string jsonText = {}) {
    PushNotification made;
    made.notificationId = id;
    made.title = "Title " + id;
    made.jsonText = jsonText.empty() ? Json{{"notificationId", id}}.dump() : std::move(jsonText);
    return made;
}

// The page receives the outer jsonText, which nests the id under "notification" next to an action.
// Tests that need an unreadable open or a launch URL change the returned object.
PushOpenedResult opened(const std::string& id) {
    PushOpenedResult made;
    made.notification = notification(id);
    made.jsonText = Json{{"notification", {{"notificationId", id}}}, {"action", {{"type", 0}}}}.dump();
    return made;
}

class OneSignalPushTest : public ::testing::Test {
protected:
    // The destructor's body runs before the members go, so the process state is cleared while the
    // platform and the plugin still exist, and the next test starts without an init.
    ~OneSignalPushTest() override { OneSignalPush::resetProcessState(); }

    platform::SimPushClient& client() { return sim.push(); }
    // The callback id of the harness's next call.
    std::string nextId() const { return "OneSignalPush" + std::to_string(++ids_); }
    // The harness numbers its calls by itself and this fixture counts along, so calls have to go
    // through here: one made on `harness` directly would put lastId out of step. The first call of
    // a test is "OneSignalPush1".
    std::vector<PLDPluginResult> call(const std::string& action, Json arguments = Json::array()) {
        lastId = nextId();
        return harness.call(action, std::move(arguments));
    }
    std::vector<PLDPluginResult> resultsFor(const std::string& id) { return harness.delegate->resultsFor(id); }
    void runLoop() { sim.runUntilIdle(); }

    // Installed before the platform and the plugin are made, since members are initialised in this
    // order, so their first lines are captured too.
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    PluginHarness<OneSignalPush> harness{sim};
    std::string lastId;

private:
    mutable int ids_ = 0;
};

// Expects exactly one result, OK and with its callback kept. A result without a message compares
// equal to a JSON null, so passing nullptr means "no message". A failed ASSERT leaves just this
// helper; the calling test goes on.
void expectKeptOk(const std::vector<PLDPluginResult>& results, const Json& message) {
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status(), PLDCommandStatus_OK);
    EXPECT_TRUE(results[0].keepCallback());
    EXPECT_EQ(results[0].message().value_or(nullptr), message);
}

TEST_F(OneSignalPushTest, InitStartsTheClientAndOpensBeforeItArriveInOrderOnceItRuns) {
    call("setNotificationOpenedHandler");
    const auto handler = lastId;
    client().open(opened("a"));
    client().open(opened("b"));
    runLoop();
    // The handler is registered and the loop has run, yet nothing is delivered: opens are held
    // until init.
    EXPECT_TRUE(resultsFor(handler).empty());

    call("init", Json::array({"app-id"}));
    EXPECT_EQ(client().callsOf("setWrapperType"), std::vector<Json>{"pallad"});
    EXPECT_EQ(client().callsOf("setAppId"), std::vector<Json>{"app-id"});
    // No launch() came before, so init starts the client itself, without launch options.
    EXPECT_EQ(client().callsOf("initWithLaunchOptions"), std::vector<Json>{nullptr});
    // The loop is not run between init and this line: init hands over the held opens before it
    // returns, oldest first.
    auto results = resultsFor(handler);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].message()->at("notification").at("notificationId"), "a");
    EXPECT_EQ(results[1].message()->at("notification").at("notificationId"), "b");
    EXPECT_TRUE(results[1].keepCallback());

    // Delivered once, and later opens at once.
    call("init", Json::array({"app-id"}));
    client().open(opened("c"));
    runLoop();
    // "a", "b" and "c" once each. A second init must not deliver the held opens again, which would
    // make it 5.
    EXPECT_EQ(resultsFor(handler).size(), 3u);
}

TEST_F(OneSignalPushTest, OpensBeforeInitAreBoundedAndUnreadableOnesAreDropped) {
    call("setNotificationOpenedHandler");
    const auto handler = lastId;
    // With a limit of N, the ids 0 to N+1 arrive here and the unreadable one follows, N+3 in all.
    // The oldest three, 0, 1 and 2, make room.
    for (std::size_t i = 0; i < platform::kHeldOpenedNotifications + 2; ++i) client().open(opened(std::to_string(i)));
    auto unreadable = opened("x");
    unreadable.jsonText = "{not json";
    client().open(unreadable);
    runLoop();
    call("init", Json::array({"app-id"}));
    const auto results = resultsFor(handler);
    // The unreadable open took one of the N places and is dropped when it is read at delivery, so
    // N-1 results remain and the first is "3".
    ASSERT_EQ(results.size(), platform::kHeldOpenedNotifications - 1);
    EXPECT_EQ(results.front().message()->at("notification").at("notificationId"), "3");
    EXPECT_TRUE(logs->contains("could not be read and was dropped"));
}

// An engine that only records what it is asked to load.
class LoadRecordingEngine final : public PLDWebViewEngineProtocol {
public:
    bool initWithFrame(platform::Rect) override { return true; }
    // There is no real view behind this engine, so a launch URL that reaches it can be seen in
    // `loaded` and nowhere else.
    std::shared_ptr<platform::WebView> engineWebView() const override { return nullptr; }
    std::optional<URL> url() const override { return std::nullopt; }
    // The URL is dereferenced without a check, so a request without one must not be passed in.
    void loadRequest(const PLDURLRequest& request) override { loaded.push_back(request.url->absoluteString()); }
    void loadHTMLString(const std::string&, const std::optional<URL>&) override {}
    void evaluateJavaScript(const std::string&, platform::ScriptCompletion) override {}
    // Accepts everything, so that a URL which is not loaded was stopped by the allow lists and not
    // by the engine.
    bool canLoadRequest(const PLDURLRequest&) const override { return true; }
    void updateWithInfo(const PLDWebViewEngineInfo&) override {}
    std::vector<std::string> loaded;
};

// A launch URL opens where the allow lists say: an intent goes to the
// desktop, a navigation to the web view, anything else nowhere (and is
// logged without its query).
TEST_F(OneSignalPushTest, ALaunchURLOpensOnlyWhereTheAllowListsSay) {
    TempDir folder;
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the allow lists are read from it.
    std::ofstream(folder.path() / "config.xml") << R"(<widget><allow-intent href="https://intent.example/*"/>
                                                    <allow-navigation href="https://app.example/*"/></widget>)";
    const auto controller = std::make_shared<PLDViewController>();
    controller->configFile = (folder.path() / "config.xml").string();
    auto filter = std::make_shared<PLDIntentAndNavigationFilter>();
    filter->setViewController(controller);
    filter->pluginInitialize();
    // The filter has to be found under this name; the push plugin asks it where a URL may go and
    // has no allow lists of its own.
    harness.delegate->plugins["IntentAndNavigationFilter"] = filter;
    const auto engine = std::make_shared<LoadRecordingEngine>();
    harness.plugin->setWebViewEngine(engine);
    // init is not called in this test, so a launch URL is followed even while the opens themselves
    // are still waiting for it.
    call("setNotificationOpenedHandler");
    // Opens a notification that carries `url` and runs the loop, so that its effect is there
    // before the next one arrives.
    const auto openWith = [&](const std::string& id, const std::string& url) {
        auto withURL = opened(id);
        withURL.notification.launchURL = url;
        client().open(withURL);
        runLoop();
    };
    openWith("intent", "https://intent.example/a");
    openWith("navigation", "https://app.example/b");
    openWith("elsewhere", "https://elsewhere.example/path?secret=1");
    EXPECT_EQ(sim.application().openedExternally, std::vector<std::string>{"https://intent.example/a"});
    EXPECT_EQ(engine->loaded, std::vector<std::string>{"https://app.example/b"});
    // The refused address is logged up to its path. The query may carry private values, so the
    // word "secret" must not appear anywhere in the log.
    EXPECT_TRUE(logs->contains("https://elsewhere.example/path is not allowed"));
    EXPECT_FALSE(logs->contains("secret"));
}

TEST_F(OneSignalPushTest, AForegroundNotificationWaitsForThePageUntilItsDeadline) {
    call("setNotificationWillShowInForegroundHandler");
    const auto handler = lastId;
    // Before init nobody can decide: it is shown at once.
    client().arriveInForeground(notification("early"));
    runLoop();
    ASSERT_EQ(client().displayed.size(), 1u);
    EXPECT_EQ(client().displayed[0]->notificationId, "early");
    EXPECT_TRUE(resultsFor(handler).empty());

    call("init", Json::array({"app-id"}));
    // Three arrive together: "n1" and "n2" go to the page and wait for its decision, while "bad"
    // cannot be put to the page because its record does not parse.
    client().arriveInForeground(notification("n1"));
    client().arriveInForeground(notification("n2"));
    client().arriveInForeground(notification("bad", "{]"));
    runLoop();
    const auto results = resultsFor(handler);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].message(), Json({{"notificationId", "n1"}}));
    EXPECT_TRUE(results[0].keepCallback());
    // The unreadable one is not kept from the user.
    ASSERT_EQ(client().displayed.size(), 2u);
    EXPECT_EQ(client().displayed[1]->notificationId, "bad");

    // The entries of `displayed` are the client's answers, not just what was shown: a decision of
    // false adds an empty entry, which tells the client to show nothing.
    call("completeNotification", Json::array({"n1", false}));
    ASSERT_EQ(client().displayed.size(), 3u);
    EXPECT_FALSE(client().displayed[2]);
    // "n1" was settled by the call before, so this one finds nothing waiting. It leaves a log line
    // and must not answer the client a second time.
    call("completeNotification", Json::array({"n1", true}));
    ASSERT_EQ(client().logLines.size(), 1u);
    EXPECT_EQ(client().logLines[0], std::make_pair(2, std::string("No notification completion was found for id n1")));

    // One second before the deadline "n2" is still waiting. The next second reaches the deadline
    // exactly and shows it, so a silent page cannot keep a notification from the user. "n1" is
    // settled already and does not come up again.
    sim.loop().advanceBy(OneSignalPush::kCompletionDeadlineSeconds - 1);
    EXPECT_EQ(client().displayed.size(), 3u);
    sim.loop().advanceBy(1);
    ASSERT_EQ(client().displayed.size(), 4u);
    EXPECT_EQ(client().displayed[3]->notificationId, "n2");
    EXPECT_EQ(harness.plugin->pendingCompletions(), 0u);
}

// A page that never decides holds no more than the limit: each one over it
// shows the oldest waiting, and the page can still decide about the rest.
TEST_F(OneSignalPushTest, ForegroundNotificationsWaitingForThePageAreBounded) {
    call("init", Json::array({"app-id"}));
    call("setNotificationWillShowInForegroundHandler");
    const std::size_t extra = 3;
    // Three more than the limit arrive, so "n0", "n1" and "n2" are shown to make room and the
    // limit's number stays waiting.
    for (std::size_t i = 0; i < OneSignalPush::kPendingCompletionLimit + extra; ++i) {
        client().arriveInForeground(notification("n" + std::to_string(i)));
    }
    runLoop();
    EXPECT_EQ(harness.plugin->pendingCompletions(), OneSignalPush::kPendingCompletionLimit);
    ASSERT_EQ(client().displayed.size(), extra);
    for (std::size_t i = 0; i < extra; ++i) EXPECT_EQ(client().displayed[i]->notificationId, "n" + std::to_string(i));

    // "n3" is now the oldest one waiting. That no log line follows shows it was found, so making
    // room removed just the three before it.
    call("completeNotification", Json::array({"n" + std::to_string(extra), false}));
    EXPECT_EQ(harness.plugin->pendingCompletions(), OneSignalPush::kPendingCompletionLimit - 1);
    EXPECT_TRUE(client().logLines.empty());
}

TEST_F(OneSignalPushTest, ASecondInitShowsWhatTheFirstLeftUndecided) {
    call("init", Json::array({"app-id"}));
    call("setNotificationWillShowInForegroundHandler");
    client().arriveInForeground(notification("n1"));
    runLoop();
    call("completeNotification", Json::array({"n1", true}));
    client().arriveInForeground(notification("n2"));
    runLoop();
    ASSERT_EQ(client().displayed.size(), 1u);
    // A decision of true shows the notification itself, with its title, not a bare marker.
    EXPECT_EQ(client().displayed[0]->title, "Title n1");

    // "n2" is still undecided. A new init settles it by showing it, because the page that was
    // asked about it may no longer be there to answer.
    call("init", Json::array({"app-id"}));
    ASSERT_EQ(client().displayed.size(), 2u);
    EXPECT_EQ(client().displayed[1]->notificationId, "n2");
    // The deadline that was set for "n2" passes after it has been shown. It must find nothing to
    // do, or the notification would appear twice.
    sim.loop().advanceBy(OneSignalPush::kCompletionDeadlineSeconds);
    EXPECT_EQ(client().displayed.size(), 2u);
}

TEST_F(OneSignalPushTest, NothingIsSentBeforeInitAndEverythingGoesThroughTheDelegateOfTheLastInit) {
    call("getDeviceState");
    // Before any init there is no delegate to send through, so even a direct question gets no
    // answer.
    EXPECT_TRUE(resultsFor(lastId).empty());

    // A second plugin on the same platform, with its own delegate. Its init is the latest, so
    // answers move over to that delegate.
    PluginHarness<OneSignalPush> other{sim};
    other.call("init", Json::array({"app-id"}));
    client().state = {{"isSubscribed", true}};
    call("getDeviceState");
    EXPECT_TRUE(resultsFor(lastId).empty());
    // The question was put to the first plugin, but its answer lies with the other's delegate,
    // under the id of the first. That id is "OneSignalPush2" and the other harness has made one
    // call, so the ids do not clash.
    expectKeptOk(other.delegate->resultsFor(lastId), Json{{"isSubscribed", true}});
}

TEST_F(OneSignalPushTest, ObserversRegisterOnceAndFollowTheLatestCallback) {
    call("init", Json::array({"app-id"}));
    call("addPermissionObserver");
    const auto first = lastId;
    call("addPermissionObserver");
    const auto second = lastId;
    // The second command replaces the callback id without registering with the client again; two
    // registrations would report each change twice.
    EXPECT_EQ(client().observerRegistrations[PushObserverKind::Permission], 1);
    client().change(PushObserverKind::Permission, {{"to", {{"status", 2}}}});
    runLoop();
    EXPECT_TRUE(resultsFor(first).empty());
    expectKeptOk(resultsFor(second), Json{{"to", {{"status", 2}}}});
}

TEST_F(OneSignalPushTest, EmailAndSMSChangesRenameTheSubscribedKey) {
    call("init", Json::array({"app-id"}));
    call("addEmailSubscriptionObserver");
    const auto email = lastId;
    call("addSMSSubscriptionObserver");
    const auto sms = lastId;
    // The client uses "isSubscribed" for all kinds of subscription; the page expects a key of its
    // own for email and for SMS. The values and the other entries, including null ones, pass
    // through unchanged.
    client().change(PushObserverKind::Email, {{"from", {{"isSubscribed", false}, {"emailAddress", nullptr}}},
                                              {"to", {{"isSubscribed", true}, {"emailAddress", "a@b.example"}}}});
    // A state without the key keeps the new key absent.
    client().change(PushObserverKind::Sms, {{"from", {{"smsNumber", nullptr}}}, {"to", {{"isSubscribed", true}}}});
    runLoop();
    expectKeptOk(resultsFor(email), Json{{"from", {{"emailAddress", nullptr}, {"isEmailSubscribed", false}}},
                                         {"to", {{"emailAddress", "a@b.example"}, {"isEmailSubscribed", true}}}});
    expectKeptOk(resultsFor(sms), Json{{"from", {{"smsNumber", nullptr}}}, {"to", {{"isSMSSubscribed", true}}}});
}

// Tests the renaming by itself. A state that is null instead of an object stays null. If both keys
// are present, the old one's value wins: {"old": 1, "new": 0} becomes {"new": 1}.
TEST(PushRecords, RenamingLeavesAnAbsentKeyAbsentAndOtherValuesAlone) {
    EXPECT_EQ(push::renameStateChangesKey(Json::object(), nullptr, "old", "new"),
              Json({{"from", Json::object()}, {"to", nullptr}}));
    EXPECT_EQ(push::renameStateChangesKey({{"old", 1}, {"new", 0}}, {{"new", 2}}, "old", "new"),
              Json({{"from", {{"new", 1}}}, {"to", {{"new", 2}}}}));
}

TEST_F(OneSignalPushTest, PromptsAnswerTheirOwnCommands) {
    call("init", Json::array({"app-id"}));
    call("promptForPushNotificationsWithUserResponse", Json::array({true}));
    const auto first = lastId;
    call("promptForPushNotificationsWithUserResponse", Json::array({false}));
    const auto second = lastId;
    EXPECT_EQ(client().callsOf("promptForPushNotifications"), (std::vector<Json>{true, false}));
    // Both prompts are open at once, and the client settles the older one first. The first command
    // must get true and the second false, so each operation has to remember its own callback id.
    client().succeed("promptForPushNotifications", true);
    client().succeed("promptForPushNotifications", false);
    call("registerForProvisionalAuthorization");
    client().succeed("registerForProvisionalAuthorization", false);
    runLoop();
    expectKeptOk(resultsFor(first), true);
    expectKeptOk(resultsFor(second), false);
    // This action answers with the text "false" inside a record, not with a boolean as the prompts
    // do; the page's side depends on that form.
    expectKeptOk(resultsFor(lastId), Json{{"accepted", "false"}});
}

// Each action that answers later, with its arguments, the client operation
// it starts, and the page's record of a success.
struct AnsweredAction {
    std::string action;
    Json arguments;
    // Several actions share one operation: setEmail and setUnauthenticatedEmail both start
    // "setEmail", the second with null in place of the hash.
    std::string operation;
    Json operationArguments;
    Json success;  // null: an OK without message
};

TEST_F(OneSignalPushTest, OverlappingCallsAnswerTheirOwnCommandsWithSuccessesAndFailures) {
    call("init", Json::array({"app-id"}));
    const Json result = {{"success", true}};
    // The three outcome actions end in one operation and differ in its last two arguments: a plain
    // outcome passes null and false, a unique one null and true, and one with a value passes 4.5
    // and false.
    const std::vector<AnsweredAction> actions = {
        {"setLanguage", {"fr"}, "setLanguage", "fr", nullptr},
        {"setEmail", {"a@b.example", "hash"}, "setEmail", {"a@b.example", "hash"}, nullptr},
        {"setUnauthenticatedEmail", {"a@b.example"}, "setEmail", {"a@b.example", nullptr}, nullptr},
        {"logoutEmail", Json::array(), "logoutEmail", nullptr, nullptr},
        {"setSMSNumber", {"+100", "hash"}, "setSMSNumber", {"+100", "hash"}, result},
        {"setUnauthenticatedSMSNumber", {"+100"}, "setSMSNumber", {"+100", nullptr}, result},
        {"logoutSMSNumber", Json::array(), "logoutSMSNumber", nullptr, result},
        {"setExternalUserId", {"user-1"}, "setExternalUserId", {"user-1", nullptr}, result},
        {"setExternalUserId", {"user-1", "hash"}, "setExternalUserId", {"user-1", "hash"}, result},
        {"removeExternalUserId", Json::array(), "removeExternalUserId", nullptr, result},
        {"postNotification", {{{"contents", {{"en", "hi"}}}}}, "postNotification", {{"contents", {{"en", "hi"}}}}, result},
        {"enterLiveActivity", {"activity", "token"}, "enterLiveActivity", {"activity", "token"}, result},
        {"exitLiveActivity", {"activity"}, "exitLiveActivity", "activity", result},
        {"getTags", Json::array(), "getTags", nullptr, {{"level", "3"}}},
        {"sendOutcome", {"bought"}, "sendOutcome", {"bought", nullptr, false}, result},
        {"sendUniqueOutcome", {"bought"}, "sendOutcome", {"bought", nullptr, true}, result},
        {"sendOutcomeWithValue", {"bought", 4.5}, "sendOutcome", {"bought", 4.5, false}, result},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.action);
        // Forgets the operations of the round before, since the check below expects exactly the
        // two of this round.
        client().calls.clear();
        call(action.action, action.arguments);
        const auto first = lastId;
        call(action.action, action.arguments);
        const auto second = lastId;
        // The second command starts its operation although the first is still unanswered:
        // overlapping calls are neither queued nor merged.
        EXPECT_EQ(client().callsOf(action.operation), (std::vector<Json>(2, action.operationArguments)));
        // An action whose answer has no message still gets an empty object from the client, which
        // shows that the plugin leaves the client's result out of that answer.
        EXPECT_TRUE(client().succeed(action.operation, action.success.is_null() ? Json::object() : action.success));
        // getTags is settled with a success both times, so its second answer is checked for its
        // number and its kept callback, and the loop goes on before the checks for an error.
        if (action.operation == "getTags") {
            client().succeed(action.operation, action.success);
        } else {
            client().fail(action.operation, {"refused", {{"reason", "busy"}}});
        }
        runLoop();
        expectKeptOk(resultsFor(first), action.success);
        const auto answers = resultsFor(second);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].keepCallback());
        if (action.operation == "getTags") continue;
        EXPECT_EQ(answers[0].status(), PLDCommandStatus_ERROR);
        // This failure has no "returned" entry, so postNotification answers with its fixed error
        // text. The other actions pass the failure's details on as they are.
        const Json failure = action.operation == "postNotification" ? Json{{"error", "HTTP no response error"}}
                                                                    : Json{{"reason", "busy"}};
        EXPECT_EQ(answers[0].message(), failure);
    }
    // Each operation started in the loop has been settled, so none was left behind by the overlap.
    EXPECT_TRUE(client().pending.empty());
}

TEST_F(OneSignalPushTest, FailuresThatExplainThemselves) {
    call("init", Json::array({"app-id"}));
    call("postNotification", Json::array({{{"contents", "x"}}}));
    // With a "returned" entry in the details, the page gets that entry itself instead of the fixed
    // text: here the list of errors.
    client().fail("postNotification", {"bad request", {{"returned", {{"errors", {"no recipients"}}}}}});
    call("setExternalUserId", Json::array({"user-1"}));
    // These details are empty, so the page learns nothing from them. The description "offline"
    // goes to the client's log instead.
    client().fail("setExternalUserId", {"offline", Json::object()});
    call("removeExternalUserId");
    client().fail("removeExternalUserId", {"offline", Json::object()});
    runLoop();
    // init was the first call and postNotification the second, hence the id.
    EXPECT_EQ(resultsFor("OneSignalPush2")[0].message(), Json({{"errors", {"no recipients"}}}));
    EXPECT_EQ(client().logLines, (std::vector<std::pair<int, std::string>>{
                                     {6, "Set external user id Failure with error: offline"},
                                     {6, "Remove external user id Failure with error: offline"}}));
}

TEST_F(OneSignalPushTest, FireAndForgetActionsPassTheirArgumentsOn) {
    call("init", Json::array({"app-id"}));
    call("sendTags", Json::array({{{"level", 3}}}));
    // The 7 is not a text: it is left out and the rest of the list still goes through, so the
    // client sees "a" and "b".
    call("deleteTags", Json::array({"a", "b", 7}));
    call("addTriggers", Json::array({{{"shown", "yes"}}}));
    call("getTriggerValueForKey", Json::array({"shown"}));
    // Reading a trigger is answered within the call, so no loop has to run first.
    expectKeptOk(resultsFor(lastId), Json{{"value", "yes"}});
    call("removeTriggersForKeys", Json::array({{"shown"}}));
    call("getTriggerValueForKey", Json::array({"shown"}));
    // A trigger that is gone is still answered, with null as its value, so the page is not left
    // waiting.
    expectKeptOk(resultsFor(lastId), Json{{"value", nullptr}});
    call("setLocationShared", Json::array({true}));
    call("isLocationShared");
    expectKeptOk(resultsFor(lastId), Json{{"value", true}});
    call("disablePush", Json::array({true}));
    call("setLogLevel", Json::array({6, 0}));
    // These actions give the page no result at all, even when the argument is present.
    for (const char* quiet : {"clearOneSignalNotifications", "removeNotification", "removeGroupedNotifications",
                              "unsubscribeWhenNotificationsAreDisabled"}) {
        EXPECT_TRUE(call(quiet, Json::array({1})).empty());
    }
    EXPECT_EQ(client().callsOf("sendTags"), (std::vector<Json>{{{"level", 3}}}));
    EXPECT_EQ(client().callsOf("deleteTags"), (std::vector<Json>{{"a", "b"}}));
    EXPECT_EQ(client().callsOf("disablePush"), std::vector<Json>{true});
    EXPECT_EQ(client().callsOf("setLogLevel"), (std::vector<Json>{{6, 0}}));
}

TEST_F(OneSignalPushTest, ArgumentsOfTheWrongKindAreRefusedWithoutReachingTheClient) {
    call("init", Json::array({"app-id"}));
    // Drops what init recorded, so that the check at the end covers both loops and nothing else.
    client().calls.clear();
    // The first argument is a list where these actions need an object, a boolean or a number. They
    // have no result to give, so the call is dropped in silence.
    for (const char* action : {"sendTags", "disablePush", "setLocationShared", "addTriggers",
                               "completeNotification", "setLogLevel", "pauseInAppMessages", "setLaunchURLsInApp",
                               "setRequiresUserPrivacyConsent", "provideUserConsent"}) {
        EXPECT_TRUE(call(action, Json::array({Json::array({1}), "x"})).empty()) << action;
    }
    // These actions do answer, so the page is told with an error that 42 is not the text or object
    // they need.
    for (const char* action : {"setLanguage", "setEmail", "setSMSNumber", "setExternalUserId", "postNotification",
                               "enterLiveActivity", "exitLiveActivity", "sendOutcome", "sendOutcomeWithValue"}) {
        const auto results = call(action, Json::array({42}));
        ASSERT_EQ(results.size(), 1u) << action;
        EXPECT_EQ(results[0].status(), PLDCommandStatus_ERROR) << action;
    }
    EXPECT_TRUE(client().calls.empty());
}

TEST_F(OneSignalPushTest, WithoutConsentNothingOfTheUsersLeavesAndAnswersAreErrors) {
    TempDir home;
    // The data home is set just around launch(), which takes the path of the client's state file
    // from it. It is cleared right after, so that other tests do not find this temporary folder.
    PLDAppDataHome::setCurrent(PLDAppDataHome::open(home.path()));
    // launch() starts the client with the app's launch options, ahead of the page's init. Both
    // preferences arrive as text, so "true" has to be turned into a boolean.
    OneSignalPush::launch(Json{{"launched", true}},
                          {{"pushrequiresprivacyconsent", "true"}, {"pushdeliveryurl", "http://127.0.0.1:1/events"}});
    PLDAppDataHome::setCurrent(std::nullopt);
    ASSERT_TRUE(client().settings);
    EXPECT_TRUE(client().settings->requiresPrivacyConsent);
    EXPECT_EQ(client().settings->deliveryURL, "http://127.0.0.1:1/events");
    EXPECT_EQ(client().settings->stateFile, home.path() / "Library" / "Push" / "state.json");
    EXPECT_EQ(client().callsOf("initWithLaunchOptions"), (std::vector<Json>{{{"launched", true}}}));

    call("init", Json::array({"app-id"}));
    call("userProvidedPrivacyConsent");
    // This question is answered with a bare boolean, while requiresUserPrivacyConsent wraps its
    // answer in a record with "value".
    expectKeptOk(resultsFor(lastId), false);
    call("requiresUserPrivacyConsent");
    expectKeptOk(resultsFor(lastId), Json{{"value", true}});
    client().calls.clear();
    // These two have no result to give, so without consent they are dropped in silence; the empty
    // list of calls below shows that they did not get through.
    call("sendTags", Json::array({{{"level", 3}}}));
    call("setLocationShared", Json::array({true}));
    for (const char* action : {"setEmail", "getTags", "sendOutcome"}) {
        // The error names the missing consent for all three, and it comes before the client is
        // reached, so even reading the tags is held back.
        const auto results = call(action, Json::array({"a@b.example", "hash"}));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status(), PLDCommandStatus_ERROR);
        EXPECT_EQ(results[0].message(), Json({{"error", "The user has not provided privacy consent."}}));
    }
    EXPECT_TRUE(client().calls.empty());

    // Without an argument nothing changes; granted, the data flows.
    call("provideUserConsent");
    // Consent was not granted by the call without an argument: a missing value must not count as
    // true.
    EXPECT_TRUE(client().requiresUserPrivacyConsent());
    call("provideUserConsent", Json::array({true}));
    call("userProvidedPrivacyConsent");
    expectKeptOk(resultsFor(lastId), true);
    call("sendTags", Json::array({{{"level", 3}}}));
    // The same call as before the consent, now passed on. Just one is counted, so the one refused
    // earlier was not kept and sent later.
    EXPECT_EQ(client().callsOf("sendTags").size(), 1u);
    call("setRequiresUserPrivacyConsent");
    call("setRequiresUserPrivacyConsent", Json::array({false}));
    // The call without an argument changes nothing here either; the explicit false is what lifts
    // the requirement.
    EXPECT_FALSE(client().consentRequired);
}

TEST_F(OneSignalPushTest, InAppMessagesReachTheirCallbacks) {
    call("init", Json::array({"app-id"}));
    call("setInAppMessageLifecycleHandler");
    // The lifecycle handler is set, but no callback for this event is. The message is lost and not
    // held for the handler registered below, which later gets "m" alone.
    client().inAppMessage(platform::InAppMessageEvent::WillDisplay, {{"messageId", "early"}});
    runLoop();
    call("setOnWillDisplayInAppMessageHandler");
    const auto willDisplay = lastId;
    call("setOnDidDismissInAppMessageHandler");
    const auto didDismiss = lastId;
    client().inAppMessage(platform::InAppMessageEvent::WillDisplay, {{"messageId", "m"}});
    // No handler was set for this event, so it reaches neither of the two callbacks that were.
    client().inAppMessage(platform::InAppMessageEvent::DidDisplay, {{"messageId", "m"}});
    client().inAppMessage(platform::InAppMessageEvent::DidDismiss, {{"messageId", "m"}});
    call("setInAppMessageClickHandler");
    const auto click = lastId;
    client().clickInAppMessage({"buy", "https://shop.example/", true, false,
                                {{"outcomes", {{"name", "buy"}}}, {"other", 1}}});
    runLoop();
    expectKeptOk(resultsFor(willDisplay), Json{{"messageId", "m"}});
    expectKeptOk(resultsFor(didDismiss), Json{{"messageId", "m"}});
    // The click's record has a fixed set of keys: "outcomes" is taken over, "tags" is missing from
    // the client's record and becomes null, and "other" is left out.
    expectKeptOk(resultsFor(click), Json{{"clickName", "buy"},
                                         {"clickUrl", "https://shop.example/"},
                                         {"firstClick", true},
                                         {"closesMessage", false},
                                         {"outcomes", {{"name", "buy"}}},
                                         {"tags", nullptr}});
}

TEST_F(OneSignalPushTest, ClientCallsFromOtherThreadsAreHandledOnTheMainThread) {
    call("init", Json::array({"app-id"}));
    call("addSubscriptionObserver");
    const auto observer = lastId;
    // The thread has ended before the next line, so an empty result there means that the change is
    // waiting for the main loop, not that it has yet to happen.
    std::thread([this] { client().change(PushObserverKind::Subscription, {{"to", {{"isSubscribed", true}}}}); }).join();
    EXPECT_TRUE(resultsFor(observer).empty());
    runLoop();
    expectKeptOk(resultsFor(observer), Json{{"to", {{"isSubscribed", true}}}});
    // The label names the step by which the change moved to the main loop, which shows that it
    // took this way and was not handled on the client's thread.
    EXPECT_EQ(sim.loop().hops().back(), "push: state changed");
}

}  // namespace
}  // namespace pallad::test

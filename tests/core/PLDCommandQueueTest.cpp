/*
 * Drives the bridge between page and plugins end to end on a simulated main loop. Commands come in
 * either as single messages through post or as JSON batches put on the queue and run by
 * executePending; the Echo plugin records its calls, and its results go back as scripts for the
 * page. A single message runs its command at once but its scripts wait for a later turn, so most
 * tests call runUntilIdle before looking at them. Results sent inside a pass over the queue are
 * evaluated at once. Tests that go through several cases clear the logs or scripts between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "base/Files.h"
#include "base/JsonText.h"
#include "core/PLDCommandDelegateImpl.h"
#include "support/BridgeFixture.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

// Spells out the script that delivers one result, to compare with what the page was given. The
// message is spliced in as it stands, so it has to be JSON text already: a string needs its own
// quotes. A keep of 1 leaves the callback registered for further results, and 0 ends it.
std::string callback(const std::string& id, int status, const std::string& message, int keep) {
    return "pallad.require('pallad/exec').nativeCallback('" + id + "'," + std::to_string(status) + "," + message +
           "," + std::to_string(keep) + ", 1)";
}

using CommandQueue = BridgeFixture;

TEST_F(CommandQueue, ACommandReachesItsPluginOnTheMainThreadAndAnswersWithTheCallbackScript) {
    post(Json::parse(R"(["cb1","Echo","echo",["hi"]])"));
    sim.runUntilIdle();
    ASSERT_EQ(echo()->calls.size(), 1u);
    EXPECT_EQ(echo()->calls[0].thread, std::this_thread::get_id());
    // The answer is sent from a later turn of the loop, so it can be seen only after runUntilIdle.
    EXPECT_EQ(scripts(), std::vector<std::string>{callback("cb1", 1, R"("hi")", 0)});
}

TEST_F(CommandQueue, ResultScriptFields) {
    post(Json::parse(R"(["s1","Echo","stream",[2]])"));
    post(Json::parse(R"(["n1","Echo","echo",[]])"));
    sim.runUntilIdle();
    // A stream of 2 answers twice, with 0 and then 1. Just the last result carries keep 0, so the
    // page holds on to the callback between them. An echo without arguments answers null.
    EXPECT_EQ(scripts(), (std::vector<std::string>{
                             callback("s1", 1, "0", 1),
                             callback("s1", 1, "1", 0),
                             callback("n1", 1, "null", 0),
                         }));
}

TEST_F(CommandQueue, APageTakingBatchesGetsTheResultsWaitingForOneTurnInOneScript) {
    // The page states which features it understands. A name the app does not know is accepted
    // along with the known one.
    ASSERT_TRUE(page().postMessage("palladFeatures", R"(["resultBatches","somethingNew"])"));
    post(Json::parse(R"(["s1","Echo","stream",[2]])"));
    post(Json::parse(R"(["n1","Echo","echo",[]])"));
    // A script of another kind ends the batch, because joining results across it would change the
    // order in which the page sees things. The three results before it share one script, and n2
    // after it goes alone, which makes three scripts in total.
    delegate().evalJs("document.title = 'x'");
    post(Json::parse(R"(["n2","Echo","echo",[]])"));
    sim.runUntilIdle();
    const std::vector<std::string> batch = {callback("s1", 1, "0", 1), callback("s1", 1, "1", 0),
                                            callback("n1", 1, "null", 0)};
    const auto others = scripts();
    ASSERT_EQ(others.size(), 3u);
    EXPECT_EQ(others[0], PLDCommandDelegateImpl::resultBatchScript(batch));
    EXPECT_NE(others[1].find("document.title = 'x'"), std::string::npos);
    // A lone result is delivered as ever.
    EXPECT_EQ(others[2], callback("n2", 1, "null", 0));

    // Results sent inside a pass over the queue are evaluated at once, each
    // on its own.
    page().clearScripts();
    // The page still takes batches at this point, but a pass evaluates each result as it comes, so
    // two commands give two scripts.
    queue().enqueueCommandBatch(R"([["e1","Echo","echo",[1]],["e2","Echo","echo",[2]]])");
    queue().executePending();
    EXPECT_EQ(scripts(), (std::vector<std::string>{callback("e1", 1, "1", 0), callback("e2", 1, "2", 0)}));

    // The next page says for itself what it understands.
    page().clearScripts();
    // Navigating clears the features of the previous page, so the two results of the stream arrive
    // as separate scripts again.
    ASSERT_TRUE(page().navigateFromPage("file:///other.html", platform::NavigationType::LinkActivated));
    post(Json::parse(R"(["s2","Echo","stream",[2]])"));
    sim.runUntilIdle();
    EXPECT_EQ(scripts(), (std::vector<std::string>{callback("s2", 1, "0", 1), callback("s2", 1, "1", 0)}));
}

// The batch script run by Node against a page whose second callback throws
// and whose callbacks return command batches.
TEST(ResultBatchScript, RunsEveryCallbackInOrderAndJoinsTheBatchesTheyReturn) {
    const std::string batch = PLDCommandDelegateImpl::resultBatchScript(std::vector<std::string>{
        "pallad.require('pallad/exec').nativeCallback('a',1,1,0, 1)",
        "pallad.require('pallad/exec').nativeCallback('boom',1,2,0, 1)",
        "pallad.require('pallad/exec').nativeCallback('c',1,3,0, 1)",
    });
    TempDir folder;
    const auto program = folder.path() / "run.js";
    writeFileAtomically(program, R"JS(
const calls = [];
let uncaught = null;
process.on('uncaughtException', (e) => { uncaught = e.message; });
globalThis.pallad = { require: () => ({ nativeCallback(id, status, message) {
  calls.push(id + ':' + message);
  if (id === 'boom') throw new Error('callback failed');
  return id === 'c' ? '[["x","S","a",[]]]' : id === 'a' ? '[["y","S","b",[1]]]' : undefined;
} }) };
const value = eval(require('fs').readFileSync(process.argv[2], 'utf8'));
setTimeout(() => console.log(JSON.stringify({ calls, value, uncaught })), 10);
)JS");
    writeFileAtomically(folder.path() / "batch.js", batch);
    const std::string command = "node " + program.string() + " " + (folder.path() / "batch.js").string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    // Reading to the end comes first, then pclose gives the exit status. That is also non-zero
    // when the shell cannot find node, so the test needs it on the path.
    ASSERT_EQ(::pclose(pipe), 0) << output;
    const auto result = Json::parse(output);
    EXPECT_EQ(result["calls"], Json({"a:1", "boom:2", "c:3"}));
    EXPECT_EQ(result["uncaught"], "callback failed");
    // The batches [["y",...]] from a and [["x",...]] from c are joined into one list in the order
    // of the callbacks, and boom adds nothing to it.
    EXPECT_EQ(Json::parse(result["value"].get<std::string>()),
              Json::parse(R"([["y","S","b",[1]],["x","S","a",[]]])"));
}

TEST_F(CommandQueue, CallbackIdRule) {
    // 97 letters and the three permitted punctuation marks make exactly 100 characters, the
    // longest id accepted. One more letter makes the next case fail.
    const std::string allowed = std::string(97, 'a') + "._-";  // 100 characters
    const struct {
        Json id;
        bool delivered;
        bool logged;
    } cases[] = {
        {allowed, true, false},
        {allowed + "x", false, true},
        {"has blank", false, true},
        {"quote'", false, true},
        {"", true, false},
        {nullptr, false, true},
        {"INVALID", false, false},
    };
    // Three outcomes are told apart. A well-formed id, even an empty one, is answered; a null or
    // malformed one is dropped with a log entry; and "INVALID" is dropped without one, since the
    // page uses it to say that it wants no answer.
    for (const auto& c : cases) {
        logs->clear();
        page().clearScripts();
        post(Json::array({c.id, "Echo", "echo", Json::array({1})}));
        sim.runUntilIdle();
        EXPECT_EQ(scripts().size(), c.delivered ? 1u : 0u) << c.id;
        EXPECT_EQ(logs->contains("Invalid callback id received by sendPluginResult"), c.logged) << c.id;
    }
}

// A command for a feature or an action the app lacks, or with a byte buffer
// that is not Base64, is logged as ever and answered, so that the page's call
// settles; one that cannot be built, or asked for no answer, is only logged.
TEST_F(CommandQueue, UnknownServicesActionsAndMalformedCommandsAreLoggedAnsweredWhenTheyCanBeAndTheNextRuns) {
    // An empty answer means that the command is logged and no script goes to the page. Where there
    // is one, its status tells the reason: 2 for the service, 7 for the action and 8 for an
    // argument that cannot be decoded.
    const struct {
        const char* command;
        const char* logged;
        std::optional<std::string> answer;
    } cases[] = {
        {R"(["a","Nope","echo",[]])",
         "ERROR: Plugin 'Nope' not found, or is not a PLDPlugin. Check your plugin mapping in config.xml.",
         callback("a", 2, R"("Class not found: Nope")", 0)},
        {R"(["a","Echo","missing",[]])", "ERROR: Method 'missing:' not defined in Plugin 'Echo'",
         callback("a", 7, R"("Invalid action: missing")", 0)},
        {R"(["a",null,"echo",[]])", "ERROR: Classname and/or methodName not found for command.",
         callback("a", 2, R"("Class not found: ")", 0)},
        {R"(["a","Echo",null,[]])", "ERROR: Classname and/or methodName not found for command.",
         callback("a", 7, R"("Invalid action: ")", 0)},
        {R"([null,"Nope","echo",[]])", "ERROR: Plugin 'Nope' not found", std::nullopt},
        {R"(["INVALID","Echo","missing",[]])", "ERROR: Method 'missing:' not defined", std::nullopt},
        {R"(["a","Echo"])", "FAILED pluginJSON = [\"a\",\"Echo\"][...]", std::nullopt},
        {R"([1,"Echo","echo",[]])", "FAILED pluginJSON = [1,\"Echo\",\"echo\",[]][...]", std::nullopt},
        {R"(["a","Echo","echo",[1,{"PLDType":"ArrayBuffer","data":"@@@@"}]])",
         "ERROR: Argument 1 of 'Echo.echo' is an ArrayBuffer whose data is not valid Base64.",
         callback("a", 8, R"("JSON error: argument 1 is not valid Base64")", 0)},
        {R"(["a","Echo","echo",[{"PLDType":"ArrayBuffer","data":7}]])", "is not valid Base64",
         callback("a", 8, R"("JSON error: argument 0 is not valid Base64")", 0)},
        {R"([null,"Echo","echo",[{"PLDType":"ArrayBuffer","data":"A"}]])", "is not valid Base64", std::nullopt},
    };
    for (const auto& c : cases) {
        logs->clear();
        page().clearScripts();
        // The second command shares the batch with the faulty one, so its answer shows that the
        // pass went on after the failure.
        queue().enqueueCommandBatch(std::string("[") + c.command + R"(,["next","Echo","echo",[2]]])");
        queue().executePending();
        sim.runUntilIdle();
        EXPECT_TRUE(logs->contains(c.logged)) << c.command;
        EXPECT_TRUE(logs->contains("FAILED pluginJSON = ")) << c.command;
        // With a null id no answer is attempted, so the complaint about a bad id must not show up
        // next to the real reason.
        EXPECT_FALSE(logs->contains("Invalid callback id")) << c.command;
        std::vector<std::string> expected;
        if (c.answer) expected.push_back(*c.answer);
        expected.push_back(callback("next", 1, "2", 0));
        EXPECT_EQ(scripts(), expected) << c.command;
    }
}

TEST_F(CommandQueue, ABridgeMessageThatFailsIsLoggedWithItsBody) {
    post(Json::parse(R"(["a","Nope","x",[]])"));
    // Checked before the loop runs: the command is handled inside post, and only its answer waits
    // for a turn.
    EXPECT_TRUE(logs->contains(R"(FAILED pluginJSON = ["a","Nope","x",[]][...])"));
    EXPECT_FALSE(logs->contains("[Line "));  // that form belongs to queued batches
    sim.runUntilIdle();
    EXPECT_EQ(scripts(), std::vector<std::string>{callback("a", 2, R"("Class not found: Nope")", 0)});
}

// The page's JSON.stringify writes half a surrogate pair as an escape of its
// own; the text reaches the plugin with U+FFFD in its place.
TEST_F(CommandQueue, HalfASurrogatePairReachesThePluginAsTheReplacementCharacter) {
    // Json(...) without parse makes a JSON string that holds the text, so the bridge has to parse
    // it itself. Json::parse, used in most other tests, hands over the finished array.
    post(Json(R"(["h","Echo","echo",["half a pair: \uD83D"]])"));
    sim.runUntilIdle();
    ASSERT_EQ(echo()->calls.size(), 1u);
    EXPECT_EQ(echo()->calls[0].arguments, Json::array({"half a pair: \uFFFD"}));
    EXPECT_EQ(lastScript(), callback("h", 1, "\"half a pair: \uFFFD\"", 0));
    EXPECT_FALSE(logs->contains("FAILED pluginJSON"));
}

// Whatever is wrong with a message that is not a command, the log says what.
TEST_F(CommandQueue, AMessageThatIsNotACommandIsLoggedWithWhatIsWrongWithIt) {
    const std::string notACommand = "ERROR: A command must be an array of callback id, service, action and arguments: ";
    // Byte positions count from zero. The text ["a","Echo", is 12 bytes long, so its missing rest
    // is reported at byte 12. Of the 600 opening brackets the first 512 are within the nesting
    // limit, and the one at byte 512, the 513th, is refused.
    const struct {
        Json message;
        std::string reason;
    } cases[] = {
        {Json("[\"a\",\"Echo\","), "its JSON text does not parse (syntax error at byte 12: unexpected end of text)."},
        {Json("not json"), "its JSON text does not parse (syntax error at byte 0: invalid literal)."},
        {Json(std::string(600, '[') + std::string(600, ']')),
         "its JSON text does not parse (syntax error at byte 512: nesting too deep)."},
        {Json(R"({"a":1})"), "it is an object."},
        {Json("\"text\""), "it is a string."},
        {Json(), "it is null."},
        {Json::parse(R"(["a","Echo"])"), "it has 2 elements."},
    };
    for (const auto& c : cases) {
        logs->clear();
        post(c.message);
        // Counting rather than searching makes sure that the reason is given once per message.
        EXPECT_EQ(logs->count(notACommand), 1u) << c.message;
        EXPECT_TRUE(logs->contains(notACommand + c.reason)) << c.message;
        EXPECT_TRUE(logs->contains("FAILED pluginJSON = ")) << c.message;
    }
}

// Names and text from the page cannot end a log line or forge another.
TEST_F(CommandQueue, PageTextInTheLogStaysOnItsLine) {
    // The length given to std::string keeps the zero byte in the action name; without it the text
    // would end at "mi".
    const struct {
        Json command;
        std::string logged;
    } cases[] = {
        {Json::array({"a", "No\nERROR: forged", "x", Json::array()}),
         "ERROR: Plugin 'No\\nERROR: forged' not found, or is not a PLDPlugin."},
        {Json::array({"a", "Echo", std::string("mi\0ss\r", 6), Json::array()}),
         "ERROR: Method 'mi\\u0000ss\\r:' not defined in Plugin 'Echo'"},
        {Json::array({"a", "Echo", "fail", Json::array({"boom\nERROR: forged"})}),
         "ERROR: Method 'fail:' of Plugin 'Echo' failed: boom\\nERROR: forged"},
        {Json::array({"a", "Nope\u0085\u2028", "x", Json::array()}),
         R"(FAILED pluginJSON = ["a","Nope\u0085\u2028","x",[]][...])"},
        {Json::array({"a", "Echo\x1b", "echo", Json::array({Json{{"PLDType", "ArrayBuffer"}, {"data", "!"}}})}),
         "ERROR: Argument 0 of 'Echo\\u001b.echo' is an ArrayBuffer"},
    };
    for (const auto& c : cases) {
        logs->clear();
        post(c.command);
        queue().enqueueCommandBatch(Json::array({c.command}).dump());
        queue().executePending();
        sim.runUntilIdle();
        // Each command is sent twice, once as a message and once in a batch, so both ways in have
        // to escape the text alike.
        EXPECT_EQ(logs->count(c.logged), 2u) << c.command;
        for (const auto& line : logs->lines()) {
            for (const char* breaking : {"\n", "\r", "\x1b", "\u0085", "\u2028"})
                EXPECT_EQ(line.find(breaking), std::string::npos) << line;
            // Zero bytes need a search by character: as a C string in the list above, "\0" would
            // be empty and be found in any line.
            EXPECT_EQ(line.find('\0'), std::string::npos) << line;
        }
    }
    // So is a batch that is not a list of commands.
    logs->clear();
    // Two of these three batches fail to parse and end up in the "Malformed Data" entry. The third
    // is valid JSON but an object, so it is reported as dropped.
    queue().enqueueCommandBatch("[\"x\nERROR: forged");
    queue().enqueueCommandBatch("{}\nERROR: forged\n");
    queue().enqueueCommandBatch("{\"a\":\"\u2028ERROR: forged\"}");
    queue().executePending();
    EXPECT_TRUE(logs->contains(R"(Malformed Data: ["x\nERROR: forged)"));
    EXPECT_TRUE(logs->contains(R"(Malformed Data: {}\nERROR: forged\n)"));
    EXPECT_TRUE(logs->contains(R"(dropped: {"a":"\u2028ERROR: forged"}[...])"));
    for (const auto& line : logs->lines()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(CommandQueue, ABridgeMessageMayBeTheCommandsJsonTextAndKeepsItsKeyOrder) {
    post(Json(R"(["t","Echo","echo",[{"d":1,"c":2,"b":3,"a":4}]])"));
    sim.runUntilIdle();
    // Keys in the order d, c, b, a come back that way. Sorting them anywhere between page and
    // plugin would turn them round.
    EXPECT_EQ(lastScript(), callback("t", 1, R"({"d":1,"c":2,"b":3,"a":4})", 0));
    post(Json(R"(["t","Echo","echo",)"));
    // A message that does not parse is logged as the JSON string it arrived as, which is why its
    // quotes are escaped here.
    EXPECT_TRUE(logs->contains(R"(FAILED pluginJSON = "[\"t\",\"Echo\",\"echo\","[...])"));
}

TEST_F(CommandQueue, BatchesThatAreNotCommandListsAreDroppedAndLaterBatchesRun) {
    // The cases fail at different stages: two are broken text, one is valid JSON but no list, and
    // the last has 5000 opening brackets, far past the nesting limit, which must be refused and
    // not exhaust the stack.
    const std::string bads[] = {"not json", R"({"a":1})", "[[[", std::string(5000, '[')};
    for (const std::string& bad : bads) {
        logs->clear();
        page().clearScripts();
        queue().enqueueCommandBatch(bad);
        // Queued before the pass starts, so the good batch is already waiting behind the bad one
        // when that is dropped.
        queue().enqueueCommandBatch(R"([["ok","Echo","echo",[]]])");
        queue().executePending();
        sim.runUntilIdle();
        EXPECT_FALSE(logs->lines().empty()) << bad;
        EXPECT_EQ(scripts(), std::vector<std::string>{callback("ok", 1, "null", 0)}) << bad;
    }
}

TEST_F(CommandQueue, APassYieldsAfterItsBudgetAndResumesOnTheNextTurn) {
    queue().enqueueCommandBatch(
        R"([["1","Echo","sleep",[5]],["2","Echo","sleep",[5]],["3","Echo","sleep",[5]],["4","Echo","echo",[]]])");
    queue().executePending();
    // The time is checked between commands, so the second one still starts at 5 ms and runs to its
    // end.
    EXPECT_EQ(echo()->calls.size(), 2u);  // 5 ms, then 10 ms > 8 ms: yield
    EXPECT_FALSE(queue().currentlyExecuting());
    sim.runUntilIdle();
    EXPECT_EQ(echo()->calls.size(), 4u);
    // The named hop shows that the rest of the queue was picked up by a task posted for that
    // purpose, which lets other work of the main loop run in between.
    EXPECT_NE(std::find(sim.loop().hops().begin(), sim.loop().hops().end(), "executePending after yield"),
              sim.loop().hops().end());
}

TEST_F(CommandQueue, ASingleSlowCommandIsNotInterruptedButWarnedAbout) {
    // The budget can only hold back the next command. A lone one of 11 ms finishes and then draws
    // the warning.
    queue().enqueueCommandBatch(R"([["1","Echo","sleep",[11]]])");
    queue().executePending();
    EXPECT_EQ(echo()->calls.size(), 1u);
    EXPECT_TRUE(logs->contains("THREAD WARNING: ['Echo'] took '11.000000' ms. Plugin should use a background thread."));
}

TEST_F(CommandQueue, ExecutePendingInsideAnActionReturnsAtOnce) {
    queue().enqueueCommandBatch(R"([["1","Echo","nested",[]],["2","Echo","echo",[]]])");
    queue().executePending();
    // Two calls in the order of the queue: the second command is neither repeated nor run ahead of
    // the first.
    ASSERT_EQ(echo()->calls.size(), 2u);
    EXPECT_EQ(echo()->calls[0].action, "nested");
    EXPECT_EQ(echo()->calls[1].action, "echo");
}

TEST_F(CommandQueue, ALargeBatchDecodedInTheBackgroundKeepsItsPlace) {
    Json large = Json::array();
    const std::string filler(200, 'x');
    for (int i = 0; i < 40; ++i) large.push_back(Json::array({"L" + std::to_string(i), "Echo", "echo", {filler}}));
    const std::string largeText = large.dump();
    // Guards the premise of the test: 40 commands with 200 characters of filler each come to over
    // 8000 bytes. If the threshold were raised above the size of this batch, the background path
    // would no longer be taken.
    ASSERT_GE(largeText.size(), PLDCommandQueue::kBackgroundDecodeLength);

    queue().enqueueCommandBatch(largeText);
    queue().enqueueCommandBatch(R"([["small","Echo","echo",[]]])");
    queue().executePending();  // the small batch is decoded, the large one may not be
    sim.runUntilIdle();
    ASSERT_EQ(echo()->calls.size(), 41u);
    const auto& all = scripts();
    // The small batch is ready sooner but was queued later, so its answer has to come last.
    EXPECT_EQ(all.back(), callback("small", 1, "null", 0));
    // The quotes around the id matter: a search for L1 alone would also match L10.
    for (int i = 0; i < 40; ++i) EXPECT_NE(all[static_cast<std::size_t>(i)].find("'L" + std::to_string(i) + "'"), std::string::npos);
}

TEST_F(CommandQueue, ResultsFromABackgroundThreadAreEvaluatedOnTheMainThread) {
    post(Json::parse(R"(["bg","Echo","later",[42]])"));
    sim.runUntilIdle();
    // The worker's result is posted to the main loop, so running the loop until it is idle also
    // has to wait for work still under way.
    EXPECT_EQ(scripts(), std::vector<std::string>{callback("bg", 1, "42", 0)});
    // The fixture checks that no script reached the web view off the main thread.
}

TEST_F(CommandQueue, ResultsFromWorkersMeetFlushesAndTeardownSafely) {
    constexpr int kCommands = 20;
    for (int i = 0; i < kCommands; ++i) post(Json::array({"w" + std::to_string(i), "Echo", "later", Json::array({i})}));
    // The main thread switches the delayed-responses mode while the workers
    // send (the thread-sanitized run reports any unguarded state they share).
    for (int i = 0; i < 200; ++i) delegate().flushCommandQueueWithDelayedJs();
    // Torn down while results may still be on their way: late ones are dropped.
    controller.reset();
    // The loop runs once more after the controller is gone, so tasks it left behind get their turn
    // and must not touch it.
    sim.runUntilIdle();
    // What did arrive is each command's own answer, once.
    std::set<std::string> expected;
    for (int i = 0; i < kCommands; ++i) expected.insert(callback("w" + std::to_string(i), 1, std::to_string(i), 0));
    const std::set<std::string> arrived(scripts().begin(), scripts().end());
    // How many answers arrive before the teardown depends on timing, so no number is expected.
    // Equal sizes of set and list rule out an answer delivered twice, and the inclusion below
    // rules out a wrong or mixed-up one. Both sets are sorted, as std::includes requires.
    EXPECT_EQ(arrived.size(), scripts().size());
    EXPECT_TRUE(std::includes(expected.begin(), expected.end(), arrived.begin(), arrived.end()));
}

TEST_F(CommandQueue, ScriptsRunAtOnceOnlyFromInsideAnExecutingAction) {
    delegate().evalJs("a()");
    EXPECT_TRUE(scripts().empty());  // idle queue: posted to a later turn
    sim.runUntilIdle();
    ASSERT_EQ(scripts().size(), 1u);
    // The script is wrapped in a function given to nativeEvalAndFetch, so the page can return its
    // waiting commands in the same step. The catch keeps an error in the script from leaving the
    // evaluation.
    EXPECT_EQ(scripts()[0],
              "try{pallad.require('pallad/exec').nativeEvalAndFetch(function(){a()})}catch(e){console.log('exception "
              "nativeEvalAndFetch : '+e);};");

    page().clearScripts();
    queue().enqueueCommandBatch(R"js([["e","Echo","evalNow",["b()"]]])js");
    queue().executePending();
    EXPECT_EQ(scripts().size(), 1u);  // evaluated inside the executing pass

    // A single message runs outside a pass: its scripts wait for the next turn.
    page().clearScripts();
    post(Json::parse(R"js(["e","Echo","evalNow",["b()"]])js"));
    EXPECT_TRUE(scripts().empty());
    sim.runUntilIdle();
    EXPECT_EQ(scripts().size(), 1u);

    page().clearScripts();
    queue().enqueueCommandBatch(R"js([["e","Echo","evalNow",["c()"]]])js");
    // The same kind of batch as above, but flushed in delayed mode: the script from inside the
    // action now waits for the next turn and is not evaluated on the spot.
    delegate().flushCommandQueueWithDelayedJs();
    EXPECT_TRUE(scripts().empty());
    sim.runUntilIdle();
    EXPECT_EQ(scripts().size(), 1u);

    page().clearScripts();
    delegate().evalJs("d()", false);  // not scheduled: evaluated now
    EXPECT_EQ(scripts().size(), 1u);
}

TEST_F(CommandQueue, AStringReturnedByAScriptIsTheNextBatch) {
    // The page returns a command batch for the two kinds of script that collect commands. Results
    // are delivered through nativeCallback, which matches neither, so the answers to F and G do
    // not bring up new commands and the exchange comes to an end.
    page().setPage([](const std::string& script) {
        platform::ScriptResult result;
        if (script.find("nativeFetchMessages") != std::string::npos) result.value = R"([["f","Echo","echo",["F"]]])";
        if (script.find("nativeEvalAndFetch") != std::string::npos) result.value = R"([["g","Echo","echo",["G"]]])";
        return result;
    });
    queue().fetchCommandsFromJs();
    delegate().evalJs("x()");
    sim.runUntilIdle();
    ASSERT_EQ(echo()->calls.size(), 2u);
    // F was fetched before x() was evaluated, and the calls keep that order.
    EXPECT_EQ(echo()->calls[0].arguments, Json::array({"F"}));
    EXPECT_EQ(echo()->calls[1].arguments, Json::array({"G"}));
}

TEST_F(CommandQueue, ByteBuffersTravelBothWays) {
    post(Json::parse(R"(["b","Echo","echoBytes",[{"PLDType":"ArrayBuffer","data":"AAEC/w=="}]])"));
    post(Json::parse(R"(["m","Echo","multipart",[{"PLDType":"ArrayBuffer","data":"AAEC"},"text"]])"));
    sim.runUntilIdle();
    // The plugin is handed real bytes in place of the wrapper object: AAEC/w== decodes to 0, 1, 2,
    // 255. On the way back the bytes are wrapped and encoded again, also inside a multipart
    // result.
    EXPECT_EQ(echo()->calls[0].arguments[0], Json::binary({0, 1, 2, 255}));
    EXPECT_EQ(scripts(), (std::vector<std::string>{
                             callback("b", 1, R"({"PLDType":"ArrayBuffer","data":"AAEC/w=="})", 0),
                             callback("m", 1,
                                      R"({"PLDType":"MultiPart","messages":[{"PLDType":"ArrayBuffer","data":"AAEC"},"text"]})",
                                      0),
                         }));
}

TEST_F(CommandQueue, EveryScriptIsParsableByThePage) {
    // What the page evaluates must stay a valid expression whatever the text.
    post(Json::array({"t", "Echo", "echo", {"');alert(1);//\u2028\"\\\n"}}));
    sim.runUntilIdle();
    const std::string prefix = "pallad.require('pallad/exec').nativeCallback('t',1,";
    ASSERT_EQ(lastScript().rfind(prefix, 0), 0u);
    // What is left between the prefix and the last six characters, which are ",0, 1)", is the
    // message alone.
    const std::string message = lastScript().substr(prefix.size(), lastScript().size() - prefix.size() - 6);
    EXPECT_EQ(Json::parse(message), Json("');alert(1);//\u2028\"\\\n"));
    // A raw newline or U+2028 inside a string literal can end it early in a script engine, so both
    // have to be escaped although the parsed value still contains them.
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_EQ(message.find("\u2028"), std::string::npos);
}

TEST_F(CommandQueue, AnUnencodableResultReachesThePageAsAnError) {
    post(Json::parse(R"(["u","Echo","unencodable",[]])"));
    sim.runUntilIdle();
    // The callback is answered with status 9 in place of the value, so the page's call settles
    // instead of waiting for good.
    EXPECT_EQ(scripts(), std::vector<std::string>{callback("u", 9, R"("The plugin result could not be encoded.")", 0)});
}

TEST_F(CommandQueue, AnActionThatThrowsAnswersWithAnErrorAndTheBridgeGoesOn) {
    queue().enqueueCommandBatch(R"([["t","Echo","fail",["boom"]],["n","Echo","echo",[]]])");
    queue().executePending();
    sim.runUntilIdle();
    EXPECT_TRUE(logs->contains("ERROR: Method 'fail:' of Plugin 'Echo' failed: boom"));
    // The text of the exception becomes the message of the error result, and the command after it
    // in the same batch runs as usual.
    EXPECT_EQ(scripts(), (std::vector<std::string>{callback("t", 9, R"("boom")", 0), callback("n", 1, "null", 0)}));
    // The flag has to be cleared on the way out of a failing action too. Left set, it would make
    // later calls of executePending return at once and the queue would stand still.
    EXPECT_FALSE(queue().currentlyExecuting());
}

TEST_F(CommandQueue, PathForResourceLooksInsideTheWebFolder) {
    // The file secret.txt really exists next to the web folder, so the last lookup fails because
    // it leaves the folder and not because there is nothing to find.
    TempBundle bundle({{"www/index.html", "x"}, {"www/sub/page.html", "x"}, {"secret.txt", "x"}});
    const auto www = bundle.path() / "www";
    EXPECT_EQ(delegate().pathForResource("index.html"), (www / "index.html").string());
    EXPECT_EQ(delegate().pathForResource("sub/page.html"), (www / "sub" / "page.html").string());
    EXPECT_FALSE(delegate().pathForResource("missing.html"));
    // The folder sub is there, but a path ending in a slash names no file.
    EXPECT_FALSE(delegate().pathForResource("sub/"));
    EXPECT_FALSE(delegate().pathForResource("../secret.txt"));
}

}  // namespace
}  // namespace pallad::test

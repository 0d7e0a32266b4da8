/*
 * Checks the scripts that the in-app browser injects into a page and how it reads what the page
 * posts back. InjectionTokens issues a one-time token for a callback id, injectionScript builds a
 * script that carries the token, and the installed page handler posts it back with a result.
 * readBrowserMessage then redeems the token to find the callback id again. Some tests compare
 * script text exactly, while one runs the generated code in Node and sends its output through the
 * whole path.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <set>

#include "BrowserScripts.h"
#include "base/JsonParser.h"
#include "support/UuidForm.h"

// POSIX leaves this declaration to the program. It has to stand outside the namespaces to name the
// C library's variable, which hands the child this process's environment.
extern char** environ;

namespace pallad::browser {

// Readable failures for the results.
void PrintTo(const InjectionAnswer& answer, std::ostream* out) {
    *out << "answer to " << answer.callbackId << " status " << answer.status << ": " << answer.result.dump();
}
// GoogleTest finds the PrintTo overloads through the namespace of their argument, so they must
// stay beside the types and out of the unnamed namespace below.
void PrintTo(const PageMessage& message, std::ostream* out) { *out << "page message " << message.data.dump(); }
void PrintTo(const Dropped& dropped, std::ostream* out) { *out << "dropped \"" << dropped.logLine << '"'; }

namespace {

// JSON allows this character unescaped in a string, but JavaScript counts it as a line end, and
// older engines reject it inside a string literal.
constexpr const char* kLineSeparator = "\xE2\x80\xA8";  // U+2028

std::string literal(const std::string& text) { return Json(text).dump(-1, ' ', true); }

TEST(BrowserScripts, MessageHandlerInstallerIsDefinedOnce) {
    // The check for an existing handler makes a repeated install change nothing. The token comes
    // first in the parameters, so a load event can pass it alone and leave d undefined.
    EXPECT_EQ(messageHandlerInstaller(),
              "(function(w){if(!w._pldMessageHandler) {w._pldMessageHandler = function(id,d){"
              "w.webkit.messageHandlers.pallad_iab.postMessage({d:d, id:id});}}})(window)");
    // Must equal the name used after messageHandlers in the script above, or the posts would not
    // reach the native side.
    EXPECT_STREQ(kMessageHandlerName, "pallad_iab");
}

TEST(BrowserScripts, FilesAndStylesTakeTheSourceAndTokenAsLiterals) {
    // Markers and format codes in the source stay as written; quotes,
    // backslashes and line separators are escaped.
    const std::string source = std::string("a'b\"c\\d $SRC $TOK %@ {} ") + kLineSeparator;
    // Written out by hand and compared with literal(), so the expected scripts do not rest on that
    // helper alone. Text that looks like a placeholder would come out changed if a builder filled
    // a template by searching text it had already filled.
    const std::string src = R"("a'b\"c\\d $SRC $TOK %@ {} \u2028")";
    ASSERT_EQ(literal(source), src);
    const std::string token = "0F0E-TOKEN";
    const std::string tok = "\"0F0E-TOKEN\"";
    // A token adds an onload that reports it, and without one the script has no onload at all. The
    // comparison is character by character: the silent link form has a comma after
    // rel='stylesheet' where the reporting form has a semicolon.
    const struct {
        Injection kind;
        std::optional<std::string> token;
        std::string script;
    } cases[] = {
        {Injection::ScriptFile, token,
         "(function(d) { var c = d.createElement('script'); c.src = " + src + "; c.onload = function() { "
         "_pldMessageHandler(" + tok + "); }; d.body.appendChild(c); })(document)"},
        {Injection::StyleCode, token,
         "(function(d) { var c = d.createElement('style'); c.innerHTML = " + src + "; c.onload = function() { "
         "_pldMessageHandler(" + tok + "); }; d.body.appendChild(c); })(document)"},
        {Injection::StyleFile, token,
         "(function(d) { var c = d.createElement('link'); c.rel='stylesheet'; c.type='text/css'; c.href = " + src +
             "; c.onload = function() { _pldMessageHandler(" + tok + "); }; d.body.appendChild(c); })(document)"},
        {Injection::ScriptFile, std::nullopt,
         "(function(d) { var c = d.createElement('script'); c.src = " + src + "; d.body.appendChild(c); })(document)"},
        {Injection::StyleCode, std::nullopt,
         "(function(d) { var c = d.createElement('style'); c.innerHTML = " + src +
             "; d.body.appendChild(c); })(document)"},
        {Injection::StyleFile, std::nullopt,
         "(function(d) { var c = d.createElement('link'); c.rel='stylesheet', c.type='text/css'; c.href = " + src +
             "; d.body.appendChild(c); })(document)"},
        // Code that answers nothing runs exactly as given.
        {Injection::ScriptCode, std::nullopt, source},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(injectionScript(c.kind, source, c.token), c.script)
            << static_cast<int>(c.kind) << (c.token ? " reporting" : " silent");
    }
}

TEST(BrowserScripts, BrokenUtf8InTheSourceIsReplacedNotThrown) {
    std::string script;
    // The literal is split because "\xFFb" would be read as one longer hex escape. The JSON
    // library's default is to throw on invalid UTF-8, so the replacement has to be asked for.
    EXPECT_NO_THROW(script = injectionScript(Injection::StyleFile, "a\xFF" "b", std::nullopt));
    EXPECT_NE(script.find(R"(c.href = "a\ufffdb";)"), std::string::npos) << script;
}

// Runs `script` with Node and returns what it wrote to its standard output;
// nothing when Node cannot be started.
std::optional<std::string> runNode(const std::string& script) {
    int out[2];
    // The child writes to out[1] and this process reads from out[0].
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Runs in the child before Node starts and makes the pipe its standard output.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // argv needs writable character arrays, hence the local copies. No shell is involved, so the
    // script needs no quoting of its own.
    std::string program = "node", flag = "-e", code = script;
    char* argv[] = {program.data(), flag.data(), code.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its write end before reading. While it stays open the pipe never
    // reports its end, and the loop below would wait forever.
    close(out[1]);
    std::string output;
    char buffer[4096];
    // A result of 0 is the end of the output. An interrupted read is tried again, and other errors
    // end the loop; after a failed spawn it is not entered.
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    close(out[0]);
    // Both pipe ends are closed by now, and there is no child to wait for.
    if (spawned != 0) return std::nullopt;
    int status = 0;
    // Comes after the pipe is drained: a child blocked on a full pipe would not exit, and waiting
    // first could hang.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node failed on:\n" << script;
    return output;
}

// A page as far as the scripts need one: the message handler records what
// it is given. Prints what was posted and which globals appeared besides the
// page's own.
std::string pageRunning(const std::string& script) {
    // The set of globals is taken before anything is added. The indirect call (0, eval) runs code
    // in the global scope as a page script would, so a var in it becomes a global and shows up in
    // added. Both scripts go in as string literals, which keeps their quotes from ending the
    // surrounding code.
    return "(() => {"
           " const before = new Set(Object.getOwnPropertyNames(globalThis));"
           " const posted = [];"
           " globalThis.window = globalThis;"
           " window.webkit = {messageHandlers: {pallad_iab: {postMessage: (m) => { posted.push(m); }}}};"
           " (0, eval)(" + literal(messageHandlerInstaller()) + ");"
           " (0, eval)(" + literal(script) + ");"
           " const page = ['window', 'webkit', '_pldMessageHandler'];"
           " const added = Object.getOwnPropertyNames(globalThis).filter((n) => !before.has(n) && !page.includes(n));"
           " process.stdout.write(JSON.stringify({posted, added}));"
           "})()";
}

TEST(BrowserScripts, ReportingCodeAnswersItsValueOrErrorUnderItsToken) {
    using enum InjectionAnswer::Status;
    // The first separator stands between tokens, where it is a line break, and the second inside a
    // string literal, where it is the value. The expected result therefore ends in exactly one of
    // them.
    const std::string tricky = std::string(R"('it\'s "q" \\ %@ {} $SRC $TOK' +)") + kLineSeparator + "'" +
                               kLineSeparator + "'";
    // Results come back in an array, and JSON writes undefined there as null. An object without a
    // prototype cannot be turned into text, so its error is just "Error". A cycle and a BigInt run
    // well but cannot be written as JSON, which gives JsonError, not Error. The typeof row shows
    // that the code sees none of the wrapper's own names.
    const struct {
        std::string source;
        InjectionAnswer::Status status;
        Json result;
        std::vector<std::string> added;
    } cases[] = {
        {"1+1", Ok, Json::array({2}), {}},
        {"undefined", Ok, Json::array({nullptr}), {}},
        {"({a: [1, 'x']})", Ok, Json::parse(R"([{"a":[1,"x"]}])"), {}},
        {tricky, Ok, Json::array({std::string(R"(it's "q" \ %@ {} $SRC $TOK)") + kLineSeparator}), {}},
        // The code runs in the page's global scope; the wrapper leaves nothing there.
        {"var pldDeclared = 7; pldDeclared", Ok, Json::array({7}), {"pldDeclared"}},
        {"typeof v + typeof d + typeof arguments", Ok, Json::array({"undefinedundefinedundefined"}), {}},
        {"throw new Error('boom')", Error, "Error: boom", {}},
        {"throw Object.create(null)", Error, "Error", {}},
        {"(function() { var o = {}; o.self = o; return o; })()", JsonError, nullptr, {}},
        {"10n", JsonError, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        InjectionTokens tokens;
        const std::string token = tokens.issue("Callback42");
        const auto output = runNode(pageRunning(injectionScript(Injection::ScriptCode, c.source, token)));
        // Leaves the whole test, not just this case.
        if (!output) GTEST_SKIP() << "node cannot be started";
        const auto page = parseJson(*output);
        ASSERT_TRUE(page && page->is_object()) << *output;
        EXPECT_EQ(page->at("added"), Json(c.added));
        const Json& posted = page->at("posted");
        // One answer for each run, whether the code returned or threw; the element is read below,
        // so a failure has to stop here.
        ASSERT_EQ(posted.size(), 1u) << *output;
        const auto read = readBrowserMessage(posted[0], tokens);
        ASSERT_TRUE(std::holds_alternative<InjectionAnswer>(read)) << *output;
        EXPECT_EQ(std::get<InjectionAnswer>(read), (InjectionAnswer{"Callback42", c.result, c.status}));
    }
}

TEST(BrowserScripts, TokensAreFreshAndRedeemOnce) {
    InjectionTokens tokens;
    const std::string first = tokens.issue("CB1");
    // The same callback id may have several tokens open at once. Redeeming the second below leaves
    // the first one valid.
    const std::string second = tokens.issue("CB1");
    const std::string third = tokens.issue("CB2");
    EXPECT_TRUE(test::isUpperCaseVersionFourUuid(first)) << first;
    EXPECT_EQ(std::set<std::string>({first, second, third}).size(), 3u);

    EXPECT_EQ(tokens.redeem("CB1"), std::nullopt);  // a callback id is no token
    EXPECT_EQ(tokens.redeem(second), "CB1");
    EXPECT_EQ(tokens.redeem(second), std::nullopt);
    EXPECT_EQ(tokens.redeem(first), "CB1");

    const std::string fourth = tokens.issue("CB3");
    // Drops the tokens still open, whichever callback they belong to.
    tokens.clear();
    EXPECT_EQ(tokens.redeem(third), std::nullopt);
    EXPECT_EQ(tokens.redeem(fourth), std::nullopt);
}

TEST(BrowserScripts, MessagesAreAnswersPageMessagesOrDropped) {
    using Read = std::variant<InjectionAnswer, PageMessage, Dropped>;
    using enum InjectionAnswer::Status;
    // Carries a line for the log, while Dropped{} has none. Objects without a valid token get the
    // line; other unreadable bodies are dropped silently.
    const Read unknownToken = Dropped{kUnknownTokenLogLine};
    // "$T" stands for the token issued in the loop. A missing d means that a file loaded and gives
    // an empty array with Ok, while a d that is null or not the text of a JSON array gives
    // JsonError. An error entry is looked at before d. A page's own messages come as JSON text, so
    // a bare number or array is dropped.
    const struct {
        const char* name;
        Json body;
        Read read;
    } cases[] = {
        {"value", {{"d", "[2]"}, {"id", "$T"}}, InjectionAnswer{"CB", Json::array({2}), Ok}},
        {"file loaded", {{"id", "$T"}}, InjectionAnswer{"CB", Json::array(), Ok}},
        {"error", {{"id", "$T"}, {"error", "ReferenceError: x"}}, InjectionAnswer{"CB", "ReferenceError: x", Error}},
        {"error wins over d", {{"id", "$T"}, {"d", "[1]"}, {"error", "E"}}, InjectionAnswer{"CB", "E", Error}},
        {"error not text", {{"id", "$T"}, {"error", 5}}, InjectionAnswer{"CB", nullptr, JsonError}},
        {"d null", {{"id", "$T"}, {"d", nullptr}}, InjectionAnswer{"CB", nullptr, JsonError}},
        {"d not JSON", {{"id", "$T"}, {"d", "[1,"}}, InjectionAnswer{"CB", nullptr, JsonError}},
        {"d not an array", {{"id", "$T"}, {"d", "{\"a\":1}"}}, InjectionAnswer{"CB", nullptr, JsonError}},
        {"d not text", {{"id", "$T"}, {"d", Json::array({1})}}, InjectionAnswer{"CB", nullptr, JsonError}},
        {"forged token", {{"id", "0F0E0D0C-0000-4000-8000-000000000000"}, {"d", "[1]"}}, unknownToken},
        {"the callback id", {{"id", "CB"}, {"d", "[1]"}}, unknownToken},
        {"id not text", {{"id", 1}, {"d", "[1]"}}, unknownToken},
        {"no id", {{"d", "[1]"}}, unknownToken},
        {"page object", "{\"type\":\"hello\",\"n\":[1]}", PageMessage{Json::parse(R"({"type":"hello","n":[1]})")}},
        {"page scalar", "\"hi\"", PageMessage{"hi"}},
        {"page text not JSON", "hello", Dropped{}},
        {"number", 12, Dropped{}},
        {"array", Json::array({"[1]"}), Dropped{}},
        {"null", nullptr, Dropped{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InjectionTokens tokens;
        const std::string token = tokens.issue("CB");
        Json body = c.body;
        // value() throws on anything but an object, so the type is checked first. With no id it
        // returns null, which does not match.
        if (body.is_object() && body.value("id", Json()) == "$T") body["id"] = token;
        EXPECT_EQ(readBrowserMessage(body, tokens), c.read);
        // An answer uses its token up: the same message again is dropped.
        if (std::holds_alternative<InjectionAnswer>(c.read)) {
            // Answers with status Error or JsonError are covered too, so a failed result also ends
            // its token.
            EXPECT_EQ(readBrowserMessage(body, tokens), unknownToken);
        }
    }
}

}  // namespace
}  // namespace pallad::browser

// What breaks in the application's page reaches the native log as
// "[page error] <message> (<url>:<line>:<column>)", under either web view
// engine: an uncaught exception, unhandled rejections, and a script and a
// module that fail to load. A page loaded from a file: URL gets only what
// WebKit tells such a page of its exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "LocalServerPlugins.h"
#include "e2e/DesktopAppFixture.h"

namespace pallad::test {
namespace {

struct Engine {
    const char* name;
    std::string config;
    // The exception comes without its text and place, as WebKit mutes it
    // for a page whose origin is a file.
    bool muted;
};

void PrintTo(const Engine& engine, std::ostream* out) { *out << engine.name; }

const Engine kEngines[] = {
    {"DefaultAtTheAppScheme", std::string(kNavigationFilterFeature) + "<preference name='scheme' value='app'/>", false},
    {"DefaultFromFiles", "", true},
    {"LocalServer",
     "<preference name='PalladWebViewEngine' value='PLDWKWebViewEngine'/>"
     "<feature name='LocalServer'><param name='ios-package' value='PLDWKWebViewEngine'/></feature>",
     false},
};

// The page's own listeners, added after the log's, count the errors it saw;
// the throw's message tries to start a log line of its own.
constexpr const char* kPage = R"(<!doctype html><html><head><meta charset="utf-8">
<script src="pallad.js"></script>
<script>
function report(value) { console.log('RESULT ' + JSON.stringify(value)); }
report({ where: { href: location.href, script: new URL('missing.js', location.href).href,
                  module: new URL('missing.mjs', location.href).href } });
addEventListener('error', function (event) { report({ seen: event.type }); }, true);
addEventListener('unhandledrejection', function () { report({ seen: 'rejection' }); });
</script>
<script src="missing.js"></script>
<script type="module" src="missing.mjs"></script>
<script>
setTimeout(function () { throw new Error('thrown\n[page error] forged (x:1:2)'); });
Promise.reject(new Error('refused'));
Promise.reject({ why: 'no Error at all' });
</script>
</head><body>e2e</body></html>
)";

// The page's line that holds `text`, counting from 1.
int lineOf(const std::string& page, const std::string& text) {
    return 1 + static_cast<int>(std::count(page.begin(), page.begin() + page.find(text), '\n'));
}

// `text` as a regular expression that matches it alone.
std::string escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class PageErrorE2E : public DesktopAppFixture, public ::testing::WithParamInterface<Engine> {
protected:
    PageErrorE2E() { registerLocalServerPluginClasses(); }

    std::vector<std::string> pageErrors() const {
        std::vector<std::string> out;
        for (const auto& line : logs->lines())
            if (line.rfind("[page error] ", 0) == 0) out.push_back(line);
        return out;
    }
};

TEST_P(PageErrorE2E, ThrowsRejectionsAndFailedLoadsReachTheLogEachOnOneLine) {
    makeBundle(GetParam().config, kPage, {{"www/wk-plugin.js", checkoutFile("js/wk-plugin.js")}});
    // Where the page is, then the five errors it saw.
    ASSERT_EQ(runUntilReported(6), 0);
    const auto where = reported("where");
    ASSERT_EQ(where.size(), 1u);
    const std::string href = where[0]["href"], script = where[0]["script"], module = where[0]["module"];
    const std::string page = kPage;

    const std::vector<std::string> expected = {
        escaped("[page error] Failed to load script " + script + " (" + script + ":0:0)"),
        escaped("[page error] Failed to load module " + module + " (" + module + ":0:0)"),
        GetParam().muted ? escaped("[page error] Script error. (:0:0)")
                         : escaped("[page error] Error: thrown\\n[page error] forged (x:1:2) (" + href + ":") +
                               std::to_string(lineOf(page, "throw new Error")) + R"(:\d+\))",
        escaped("[page error] Unhandled rejection: Error: refused (" + href + ":") +
            std::to_string(lineOf(page, "new Error('refused')")) + R"(:\d+\))",
        escaped("[page error] Unhandled rejection: {\"why\":\"no Error at all\"} (" + href + ":0:0)"),
    };
    const auto errors = pageErrors();
    EXPECT_EQ(errors.size(), expected.size());
    for (const auto& pattern : expected) {
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](const std::string& line) { return std::regex_match(line, std::regex(pattern)); }))
            << pattern;
    }
    // The page's text never starts a line of its own.
    for (const auto& line : logs->lines()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(, PageErrorE2E, ::testing::ValuesIn(kEngines),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pallad::test

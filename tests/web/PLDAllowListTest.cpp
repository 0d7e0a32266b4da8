/*
 * Checks which URLs an allow list admits, how its entries become schemes and regular expressions,
 * and when a refusal is logged. The large table builds a fresh list for each row through
 * allowed(), so rows cannot affect one another. The remaining tests look at the state behind those
 * answers: the entry list, the set of permitted schemes and the generated patterns.
 */
#include <gtest/gtest.h>

#include "platform/sim/CapturingLogSink.h"
#include "web/PLDAllowList.h"

namespace pallad::test {
namespace {

// The false argument keeps refusals out of the log. The parsed URL is dereferenced unchecked, so
// each address in the table must be one that URL::parse accepts.
bool allowed(const std::vector<std::string>& entries, const std::string& url) {
    return PLDAllowList(entries).URLIsAllowed(*URL::parse(url), false);
}

TEST(AllowList, EntriesDecideURLs) {
    // An empty list refuses everything, while a "*" anywhere in the list admits everything, even
    // next to entries that match nothing. A port in an entry must be present in the URL and equal:
    // ":8443" refuses both ":9000" and no port at all. An entry without a port admits any port.
    const struct {
        std::vector<std::string> entries;
        const char* url;
        bool allowed;
    } cases[] = {
        {{}, "https://example.org/", false},
        {{}, "file:///index.html", false},
        {{"*"}, "weird-scheme:anything", true},
        {{"https://a.org", "*", "nonsense"}, "ftp://b.org/x", true},
        // scheme and host, no path: every path
        {{"https://example.org"}, "https://example.org/any/path?q=1", true},
        {{"https://example.org"}, "http://example.org/", false},
        {{"https://example.org"}, "https://other.org/", false},
        // a directory followed by "/*"
        {{"https://example.org/docs/*"}, "https://example.org/docs", true},
        {{"https://example.org/docs/*"}, "https://example.org/docs/", true},
        {{"https://example.org/docs/*"}, "https://example.org/docs/a/b.html", true},
        {{"https://example.org/docs/*"}, "https://example.org/docsearch", false},
        {{"https://example.org/docs/*"}, "https://example.org/", false},
        // "*." and a domain: the domain and any sub-domain
        {{"https://*.example.org/*"}, "https://example.org/", true},
        {{"https://*.example.org/*"}, "https://a.b.example.org/x", true},
        {{"https://*.example.org/*"}, "https://badexample.org/", false},
        {{"https://*.example.org/*"}, "https://example.org.evil.com/", false},
        // hosts and schemes compare without case, paths with it
        {{"HTTPS://Example.ORG/Docs"}, "https://example.org/Docs", true},
        {{"https://example.org/Docs"}, "https://example.org/docs", false},
        // a custom scheme is permitted exactly as written
        {{"myapp://*"}, "myapp://open/thing", true},
        {{"MYAPP://*"}, "myapp://open/thing", false},
        {{"tel:*"}, "tel:+15551234", true},
        {{"tel:*"}, "sms:+15551234", false},
        // ports
        {{"https://example.org:8443"}, "https://example.org:8443/", true},
        {{"https://example.org:8443"}, "https://example.org:9000/", false},
        {{"https://example.org:8443"}, "https://example.org/", false},
        {{"https://example.org"}, "https://example.org:9000/", true},
        // no scheme: HTTP and HTTPS on exactly that host
        {{"example.org"}, "http://example.org/a", true},
        {{"example.org"}, "https://example.org/a", true},
        {{"example.org"}, "ftp://example.org/a", false},
        {{"example.org"}, "https://www.example.org/a", false},
        // file and content URLs without a host
        {{"file://"}, "file:///data/index.html", true},
        {{"app://"}, "app://localhost/route", true},
    };
    for (const auto& c : cases) {
        // Prints only the first entry of a failing row, and guards the empty list, where
        // entries[0] would be out of range.
        EXPECT_EQ(allowed(c.entries, c.url), c.allowed) << (c.entries.empty() ? "" : c.entries[0]) << " " << c.url;
    }
}

TEST(AllowList, StarAndSchemeSets) {
    PLDAllowList everything({"https://a.org", "*"});
    // An unset list stands for "everything is allowed", the opposite of an empty one; the same
    // goes for the unset scheme set.
    EXPECT_FALSE(everything.allowList());
    EXPECT_FALSE(everything.permittedSchemes());
    everything.addAllowListEntry("https://b.org");  // ignored from now on
    EXPECT_FALSE(everything.allowList());

    PLDAllowList list({"myapp://x", "TEL:*", "example.org"});
    // Schemes are kept as written, so "TEL" stays upper-case and the query for "tel" below fails.
    // "example.org" names no scheme and adds nothing to the set.
    EXPECT_EQ(*list.permittedSchemes(), (std::set<std::string>{"myapp", "TEL"}));
    for (const char* always : {"http", "https", "ftp", "ftps"}) EXPECT_TRUE(list.schemeIsAllowed(always));
    EXPECT_TRUE(list.schemeIsAllowed("myapp"));
    EXPECT_FALSE(list.schemeIsAllowed("tel"));
    // A star as the scheme lifts the restriction on schemes altogether, although the host is still
    // named.
    EXPECT_FALSE(PLDAllowList({"*://x.org"}).permittedSchemes());
}

TEST(AllowList, PatternsBecomeWholeComponentExpressions) {
    EXPECT_EQ(PLDAllowListPattern::regexFromPattern("a.b/*", true), R"(a\.b(\/.*)?$)");
    EXPECT_EQ(PLDAllowListPattern::regexFromPattern("/x*y", true), R"(\/x.*y$)");
    // With false as the second argument the star is an ordinary character and gets escaped like
    // the parentheses.
    EXPECT_EQ(PLDAllowListPattern::regexFromPattern("a*(b)", false), R"(a\*\(b\)$)");
}

TEST(AllowList, RejectionsAreLoggedWhenAsked) {
    auto logs = platform::CapturingLogSink::install();
    PLDAllowList list({"https://example.org"});
    EXPECT_FALSE(list.URLIsAllowed(*URL::parse("https://other.org/x")));
    EXPECT_TRUE(logs->contains("ERROR allowList rejection: url='https://other.org/x'"));
    EXPECT_FALSE(list.URLIsAllowed(*URL::parse("https://quiet.org/"), false));
    EXPECT_FALSE(logs->contains("quiet.org"));
}

}  // namespace
}  // namespace pallad::test

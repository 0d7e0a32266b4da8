/*
 * Exercises URL from parsing to display: splitting a text into parts, resolving references against
 * a base, building file URLs with percent-encoding, and shortening a URL for the log. The parts
 * are read back through accessors, where a missing part and an empty one can differ.
 */
#include "base/URL.h"

#include <gtest/gtest.h>

namespace pallad {
namespace {

TEST(URL, Parts) {
    auto url = URL::parse("HTTPS://user@example.com:8443/a%20b/c.html?x=1&y=2#top");
    ASSERT_TRUE(url);
    // The scheme comes back in lower case, and the host is given without the user name before it
    // or the port after it.
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->percentEncodedPath(), "/a%20b/c.html");
    EXPECT_EQ(url->path(), "/a b/c.html");
    EXPECT_EQ(url->query(), "x=1&y=2");
    EXPECT_EQ(url->fragment(), "top");

    auto file = URL::parse("file:///var/www/index.html");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFileURL());
    // The host is present but empty, while the query below has no value at all.
    EXPECT_EQ(file->host(), "");
    EXPECT_EQ(file->path(), "/var/www/index.html");
    EXPECT_FALSE(file->query());

    auto relative = URL::parse("index.html?a#b");
    ASSERT_TRUE(relative);
    EXPECT_FALSE(relative->isAbsolute());
    EXPECT_EQ(relative->path(), "index.html");
    EXPECT_EQ(URL::parse("about:blank")->path(), "blank");
    // The colons inside the brackets belong to the IPv6 address, and only the one after them
    // starts the port.
    EXPECT_EQ(URL::parse("http://[::1]:8080/x")->path(), "/x");
    EXPECT_FALSE(URL::parse("http://exa mple.com/"));
}

TEST(URL, ResolvesReferences) {
    const URL base = *URL::parse("file:///app/www/index.html");
    const std::pair<const char*, const char*> cases[] = {
        {"?a=1#f", "file:///app/www/index.html?a=1#f"},
        {"#only", "file:///app/www/index.html#only"},
        {"page.html", "file:///app/www/page.html"},
        {"../up.html", "file:///app/up.html"},
        {"https://other.example/x", "https://other.example/x"},
    };
    // A reference replaces the base from the first part it names. "?a=1#f" keeps the path,
    // "page.html" replaces the last segment, and "../up.html" also drops www, giving /app/up.html.
    for (const auto& [reference, expected] : cases) EXPECT_EQ(base.resolve(reference)->absoluteString(), expected);
}

TEST(URL, FileURLsAndPathEncoding) {
    // An unescaped # or ? in a file name would start the fragment or the query, so they become %23
    // and %3F. The ü is encoded as its two UTF-8 bytes, C3 BC.
    EXPECT_EQ(URL::fileURL("/tmp/a b/ü#?.html").absoluteString(), "file:///tmp/a%20b/%C3%BC%23%3F.html");
    EXPECT_EQ(URL::fileURL("/tmp/a b/ü#?.html").path(), "/tmp/a b/ü#?.html");
    EXPECT_EQ(URL::percentEncodePath("ERROR: Start Page at 'www/x.html' was not found."),
              "ERROR:%20Start%20Page%20at%20'www/x.html'%20was%20not%20found.");
    // Only a percent sign followed by two hex digits is decoded: %41 becomes A, while %zz and the
    // cut-off %4 stay as they are.
    EXPECT_EQ(URL::percentDecode("%41%zz%4"), "A%zz%4");
}

TEST(URL, LoggedWithoutWhatTheQueryOrFragmentCarries) {
    EXPECT_EQ(urlForLog("https://id.example/authorize?code=1&state=2#frag"), "https://id.example/authorize");
    // The cut is made at whichever of ? and # comes first, here the #, with the question mark
    // inside the fragment.
    EXPECT_EQ(urlForLog("https://id.example/a#token=1?x"), "https://id.example/a");
    EXPECT_EQ(urlForLog("https://id.example/plain"), "https://id.example/plain");
}

}  // namespace
}  // namespace pallad

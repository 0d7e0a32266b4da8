/*
 * Pins down how a URL text becomes a record of parsed URL, file system name and full path, and how
 * name and full path are joined back into text. A table feeds each text to the parser; a part that
 * was not found is nullopt, which is not the same as an empty full path. Joining is not the exact
 * reverse of parsing, since decoded characters are not percent-encoded again.
 */
#include "PLDFilesystemURL.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pallad {
namespace {

using Text = std::optional<std::string>;

TEST(PLDFilesystemURL, TakesTheURLApartIntoFileSystemAndFullPath) {
    struct Case {
        std::string text;
        Text name;
        Text fullPath;
    };
    // Parsing drops a trailing slash, decodes percent escapes and leaves the query on the full
    // path, so "temporary/dir/" gives "/dir". Scheme and host are compared by case: LOCALHOST
    // yields neither name nor path.
    const Case cases[] = {
        {"pldfile://localhost/persistent/notes/a.txt", "persistent", "/notes/a.txt"},
        {"pldfile://localhost/temporary/", "temporary", ""},
        {"pldfile://localhost/temporary", "temporary", ""},
        {"pldfile://localhost/temporary/dir/", "temporary", "/dir"},
        {"pldfile://localhost/persistent/a%20b.txt", "persistent", "/a b.txt"},
        {"pldfile://localhost/persistent/a.txt?x=1", "persistent", "/a.txt?x=1"},
        // Decoded as any other text; the file system keeps it inside its root.
        {"pldfile://localhost/persistent/%2e%2e/x", "persistent", "/../x"},
        {"pldfile://localhost/", std::nullopt, ""},
        {"assets-library://asset/asset.JPG?id=7&ext=JPG", "assets-library", "/asset/asset.JPG?id=7&ext=JPG"},
        {"assets-library:asset", "assets-library", std::nullopt},
        {"pldfile://remote/persistent/a.txt", std::nullopt, std::nullopt},
        {"pldfile://LOCALHOST/persistent/a.txt", std::nullopt, std::nullopt},
        {"PLDFILE://localhost/persistent/a.txt", std::nullopt, std::nullopt},
        {"file:///persistent/a.txt", std::nullopt, std::nullopt},
        {"https://localhost/persistent/a.txt", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = PLDFilesystemURL::fileSystemURLWithString(c.text);
        // An unrecognised scheme or host still leaves a parsed URL in the record. The check is
        // fatal because the next line dereferences it.
        ASSERT_TRUE(url.url.has_value());
        EXPECT_EQ(url.url->absoluteString(), c.text);
        EXPECT_EQ(url.fileSystemName, c.name);
        EXPECT_EQ(url.fullPath, c.fullPath);
    }
}

TEST(PLDFilesystemURL, TextThatIsNoURLGivesAnEmptyRecord) {
    const auto url = PLDFilesystemURL::fileSystemURLWithString("pldfile://localhost/a b");
    EXPECT_FALSE(url.url.has_value());
    EXPECT_FALSE(url.fileSystemName.has_value());
    EXPECT_FALSE(url.fullPath.has_value());
}

TEST(PLDFilesystemURL, AbsoluteURLJoinsNameAndFullPathWithoutEncoding) {
    EXPECT_EQ((PLDFilesystemURL{std::nullopt, "temporary", "/x y"}.absoluteURL()),
              "pldfile://localhost/temporary/x y");
    EXPECT_EQ((PLDFilesystemURL{std::nullopt, "temporary", ""}.absoluteURL()), "pldfile://localhost/temporary");
    const auto parsed = PLDFilesystemURL::fileSystemURLWithString("pldfile://localhost/persistent/a%20b/c.txt");
    EXPECT_EQ(parsed.absoluteURL(), "pldfile://localhost/persistent/a b/c.txt");
}

}  // namespace
}  // namespace pallad

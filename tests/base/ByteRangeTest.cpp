/*
 * Checks how a Range header field is read against a file's size, and the Content-Range text made
 * from the result. A field gives a part, the whole file, or a range that cannot be satisfied.
 */
#include <gtest/gtest.h>

#include "base/ByteRange.h"

namespace pallad {
namespace {

using Kind = ByteRangeRequest::Kind;

TEST(ByteRange, OneRangeIsAPartOfTheFileAndEverythingElseTheWholeOrNothing) {
    // Both ends are inclusive, so "bytes=-10" of 100 bytes is 90 to 99, and "bytes=-1000" is cut
    // to start at 0. A range starting at or beyond the size cannot be satisfied, and an empty file
    // satisfies none. The number with twenty nines does not fit in 64 bits and counts as
    // malformed.
    const struct {
        std::optional<std::string_view> field;
        std::uint64_t size;
        Kind kind;
        std::uint64_t first;
        std::uint64_t last;
    } cases[] = {
        {std::nullopt, 100, Kind::Whole, 0, 0},
        {"bytes=0-9", 100, Kind::Part, 0, 9},
        {"bytes=10-", 100, Kind::Part, 10, 99},
        {"bytes=90-1000", 100, Kind::Part, 90, 99},  // the end is cut to the file
        {"bytes=-10", 100, Kind::Part, 90, 99},       // the last ten
        {"bytes=-1000", 100, Kind::Part, 0, 99},
        {" Bytes=5-5 ", 100, Kind::Part, 5, 5},
        {"bytes=99-99", 100, Kind::Part, 99, 99},
        {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=100-200", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
        {"bytes=-5", 0, Kind::Unsatisfiable, 0, 0},
        // Answered whole: malformed, another unit, several ranges.
        {"bytes=9-0", 100, Kind::Whole, 0, 0},
        {"bytes=a-9", 100, Kind::Whole, 0, 0},
        {"bytes=+1-9", 100, Kind::Whole, 0, 0},
        {"bytes=1-9x", 100, Kind::Whole, 0, 0},
        {"bytes=-", 100, Kind::Whole, 0, 0},
        {"bytes=5", 100, Kind::Whole, 0, 0},
        {"bytes=0-1,5-6", 100, Kind::Whole, 0, 0},
        {"items=0-9", 100, Kind::Whole, 0, 0},
        {"bytes=99999999999999999999-", 100, Kind::Whole, 0, 0},
        {"", 100, Kind::Whole, 0, 0},
    };
    for (const auto& c : cases) {
        const auto range = byteRangeOf(c.field, c.size);
        // Names the case in a failure message, so that an absent field can be told from an empty
        // one.
        const std::string shown(c.field.value_or("(none)"));
        EXPECT_EQ(range.kind, c.kind) << shown;
        // Only a part has meaningful ends. The zeros given for the other kinds are placeholders
        // and are not compared.
        if (c.kind != Kind::Part) continue;
        EXPECT_EQ(range.first, c.first) << shown;
        EXPECT_EQ(range.last, c.last) << shown;
    }
}

TEST(ByteRange, ContentRangeNamesThePartOrTheSize) {
    EXPECT_EQ(contentRangeOf(byteRangeOf("bytes=10-19", 100), 100), "bytes 10-19/100");
    // Byte 200 lies beyond a file of 100, so there is no part to name and only the size is given,
    // after an asterisk.
    EXPECT_EQ(contentRangeOf(byteRangeOf("bytes=200-", 100), 100), "bytes */100");
}

}  // namespace
}  // namespace pallad

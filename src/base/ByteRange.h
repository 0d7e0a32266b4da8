#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pallad {

// What a "Range" field asks of a representation of a known size (RFC 9110,
// section 14): one range of bytes, or all of them when the field is absent,
// malformed, of another unit or asks for several ranges (answered whole,
// as the RFC allows), or nothing when no byte of it lies in the file.
struct ByteRangeRequest {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    // The part's first and last byte, both included.
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    std::uint64_t length() const { return last - first + 1; }
};

ByteRangeRequest byteRangeOf(std::optional<std::string_view> field, std::uint64_t size);

// "bytes <first>-<last>/<size>" for a part, "bytes */<size>" for an
// unsatisfiable range.
std::string contentRangeOf(const ByteRangeRequest& range, std::uint64_t size);

}  // namespace pallad

/*
 * Reads the text of a range field against a known size and formats the matching reply field.
 * byteRangeOf peels the text from the outside in: blanks, unit, list, dash, then the two numbers,
 * and what it cannot read falls back to the whole. Both functions take the size from their caller,
 * so one exchange must pass the same size to both.
 */
#include "base/ByteRange.h"

#include <algorithm>
#include <charconv>

#include "base/TextCase.h"

namespace pallad {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Digits only, without sign or blanks, and no larger than 64 bits.
std::optional<std::uint64_t> numberOf(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first non-digit without an error, so "12x" is refused only by the
    // end check; a number over 64 bits is refused by the error.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

ByteRangeRequest byteRangeOf(std::optional<std::string_view> field, std::uint64_t size) {
    using Kind = ByteRangeRequest::Kind;
    const ByteRangeRequest whole;
    if (!field) return whole;
    const std::string_view text = trimmed(*field);
    constexpr std::string_view unit = "bytes=";
    if (text.size() < unit.size() || lowercased(text.substr(0, unit.size())) != unit) return whole;
    const std::string_view spec = trimmed(text.substr(unit.size()));
    if (spec.find(',') != std::string_view::npos) return whole;
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view fromText = trimmed(spec.substr(0, dash));
    const std::string_view toText = trimmed(spec.substr(dash + 1));
    const auto to = numberOf(toText);
    if (fromText.empty()) {
        // "-<n>": the last n bytes.
        if (!to) return whole;
        if (*to == 0 || size == 0) return {Kind::Unsatisfiable};
        // The min keeps the subtraction from wrapping: of 100 bytes, "-30" gives 70 to 99 and
        // "-500" gives 0 to 99.
        return {Kind::Part, size - std::min(*to, size), size - 1};
    }
    const auto from = numberOf(fromText);
    if (!from) return whole;
    // `to` is empty for missing and for unreadable text alike, so toText tells "5-" (open end)
    // from "5-x" (malformed).
    if (!toText.empty() && (!to || *to < *from)) return whole;
    if (*from >= size) return {Kind::Unsatisfiable};
    // size is at least 1 here, as *from is below it, so size - 1 cannot wrap. "90-500" of 100
    // bytes ends at 99.
    return {Kind::Part, *from, to ? std::min(*to, size - 1) : size - 1};
}

std::string contentRangeOf(const ByteRangeRequest& range, std::uint64_t size) {
    if (range.kind != ByteRangeRequest::Kind::Part) return "bytes */" + std::to_string(size);
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
}

}  // namespace pallad

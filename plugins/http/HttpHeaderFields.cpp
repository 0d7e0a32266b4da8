/*
 * Keeps header fields in an ordered list searched by lowercased name, and checks names and values
 * before they go into a header block. Both set and setIfAbsent look the name up before adding, so
 * a name occurs at most once, whatever its case.
 */
#include "HttpHeaderFields.h"

#include <algorithm>

#include "base/TextCase.h"

namespace pallad {

HttpHeaderFields::HttpHeaderFields(std::initializer_list<Field> fields) {
    // Going through set gives a repeated name its first place but its last value and spelling.
    for (const auto& [name, value] : fields) set(name, value);
}

std::vector<HttpHeaderFields::Field>::const_iterator HttpHeaderFields::find(std::string_view name) const {
    const std::string wanted = lowercased(name);
    return std::find_if(fields_.begin(), fields_.end(),
                        [&](const Field& field) { return lowercased(field.first) == wanted; });
}

std::optional<std::string> HttpHeaderFields::value(std::string_view name) const {
    auto it = find(name);
    if (it == fields_.end()) return std::nullopt;
    return it->second;
}

void HttpHeaderFields::set(std::string name, std::string value) {
    auto it = find(name);
    if (it == fields_.end()) {
        fields_.emplace_back(std::move(name), std::move(value));
    } else {
        // find returns a const iterator, so its offset is used to reach the writable field, which
        // keeps its place in the order.
        auto& field = fields_[static_cast<std::size_t>(it - fields_.begin())];
        field = {std::move(name), std::move(value)};
    }
}

void HttpHeaderFields::setIfAbsent(std::string name, std::string value) {
    if (!contains(name)) fields_.emplace_back(std::move(name), std::move(value));
}

bool isValidHeaderName(std::string_view name) {
    constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kTokenPunctuation.find(c) != std::string_view::npos;
    });
}

bool isValidHeaderValue(std::string_view value) {
    // The length 3 is explicit because a plain literal would end at the NUL and leave it out of
    // the search.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace pallad

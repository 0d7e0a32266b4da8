#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pallad {

// ASCII lower case: names in the configuration file are matched this way.
inline std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// Equal but for ASCII letter case, as HTTP field names and media types are
// compared.
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// The value of the first field called `name`, in any case, of `fields`.
inline std::optional<std::string> fieldNamed(const std::vector<std::pair<std::string, std::string>>& fields,
                                             std::string_view name) {
    for (const auto& [field, value] : fields)
        if (equalsIgnoringCase(field, name)) return value;
    return std::nullopt;
}

// `text` without the blanks (and, with `lineEnds`, CR and LF) around it.
inline std::string_view trimmedBlanks(std::string_view text, bool lineEnds = false) {
    const char* blanks = lineEnds ? " \t\r\n" : " \t";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace pallad

#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace pallad {

// ASCII lower case: names in the configuration file are matched this way.
inline std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

}  // namespace pallad

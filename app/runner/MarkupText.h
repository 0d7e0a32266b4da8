#pragma once

#include <string>
#include <string_view>

namespace pallad::runner {

// `text` as character data or an attribute value of XML or HTML.
inline std::string escapedForMarkup(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace pallad::runner

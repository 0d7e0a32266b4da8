/*
 * Splits NAME=VALUE arguments and splices them into config.xml as preference elements, working on
 * the text without parsing the XML.
 */
#include "PreferenceOverrides.h"

#include "MarkupText.h"

namespace pallad::runner {

std::optional<Preference> parsePreference(std::string_view text) {
    const auto equals = text.find('=');
    // The first "=" splits: "A=b=c" gives the value "b=c", and "A=" an empty one.
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    return Preference{std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

std::optional<std::string> withPreferences(const std::string& configXml, const std::vector<Preference>& preferences) {
    // The last closing tag is taken, so the additions follow everything before it.
    const auto end = configXml.rfind("</widget>");
    if (end == std::string::npos) return std::nullopt;
    std::string added;
    for (const auto& [name, value] : preferences) {
        added += "    <preference name=\"" + escapedForMarkup(name) + "\" value=\"" + escapedForMarkup(value) + "\" />\n";
    }
    return configXml.substr(0, end) + added + configXml.substr(end);
}

}  // namespace pallad::runner

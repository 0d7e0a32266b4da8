/*
 * Looks up preferences in a JSON dictionary and coerces them to text, booleans or numbers. The
 * typed readers share one lookup that lower-cases the key, and the setter stores under the same
 * lowered form, so the two sides meet. No state is kept between calls; the dictionary belongs to
 * the caller.
 */
#include "core/Preferences.h"

#include <cstdlib>

#include "base/TextCase.h"
#include "base/Log.h"

namespace pallad {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of a text, after optional white space: sign,
// digits, a fraction and an exponent. 0 when the text starts otherwise.
float leadingFloat(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // Digits on either side of the point count, so ".5" and "5." pass while "-" and "." give 0.
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is taken when a digit follows it: "1.5e3px" reads as 1500, but "2em" leaves
        // i just after the 2.
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            i = j;
        }
    }
    // strtof sees just the scanned span, so forms it would accept by itself do not reach it:
    // "0x10" and "inf" both give 0.
    return std::strtof(std::string(text.substr(start, i - start)).c_str(), nullptr);
}

}  // namespace

std::optional<Json> palladSettingForKey(const Json& settings, std::string_view key) {
    if (!settings.is_object()) return std::nullopt;
    auto it = settings.find(lowercased(key));
    if (it == settings.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> palladTextSettingForKey(const Json& settings, std::string_view key) {
    const auto value = palladSettingForKey(settings, key);
    if (!value || !value->is_string() || value->get<std::string>().empty()) return std::nullopt;
    return value->get<std::string>();
}

bool palladBoolSettingForKey(const Json& settings, std::string_view key, bool defaultValue) {
    auto value = palladSettingForKey(settings, key);
    if (!value) {
        log("The preference key \"{}\" is not defined and will default to \"{}\"", key, defaultValue ? "TRUE" : "FALSE");
        return defaultValue;
    }
    if (value->is_string()) {
        const std::string text = lowercased(value->get<std::string>());
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        return defaultValue;
    }
    if (value->is_number()) {
        const double number = value->get<double>();
        if (number == 1) return true;
        if (number == 0) return false;
    }
    return defaultValue;
}

double palladFloatSettingForKey(const Json& settings, std::string_view key, double defaultValue) {
    auto value = palladSettingForKey(settings, key);
    if (!value) return defaultValue;
    // Text without a leading number yields 0, not the default: "fast" with a default of 2 gives 0.
    if (value->is_string()) return leadingFloat(value->get<std::string>());
    if (value->is_number()) return static_cast<float>(value->get<double>());
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    return defaultValue;  // a dictionary or list has no number to give
}

void setPalladSetting(Json& settings, Json value, std::string_view key) {
    // Whatever a non-object held is dropped, since the line below needs an object to take the key.
    if (!settings.is_object()) settings = Json::object();
    settings[lowercased(key)] = std::move(value);
}

bool platformTextToBool(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    // Nothing but zeros was left, as in "-00", or no text at all; returning here also keeps the
    // read below in range.
    if (i == text.size()) return false;
    const char c = text[i];
    // " +007" reaches the 7 and is true; "0.5" stops at the point and is false.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace pallad

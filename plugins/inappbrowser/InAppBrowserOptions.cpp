#include "InAppBrowserOptions.h"

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

#include "base/TextCase.h"

namespace pallad::browser {
namespace {

// Every piece between separators, empty ones included.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A value as the page wrote it, with what it reads as: a decimal number
// ("-2", "1.5", "+.5"; '.' whatever the locale), "yes"/"no" in any case, or
// text. Only whether a number is zero matters, so it is judged by its digits
// rather than converted, which no length or precision can upset.
struct OptionValue {
    enum Kind { Number, Boolean, Text } kind;
    bool truth;  // for Number and Boolean
    std::string text;
};

std::optional<bool> decimalIsNonZero(std::string_view text) {
    if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
    const auto point = text.find('.');
    const auto integer = text.substr(0, point);
    const auto fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const bool digitsOnly = std::ranges::all_of(integer, isDigit) && std::ranges::all_of(fraction, isDigit);
    if (!digitsOnly || integer.size() + fraction.size() == 0) return std::nullopt;
    const auto nonZero = [](char c) { return c != '0'; };
    return std::ranges::any_of(integer, nonZero) || std::ranges::any_of(fraction, nonZero);
}

OptionValue readValue(std::string_view text) {
    const std::string lower = lowercased(text);
    if (const auto nonZero = decimalIsNonZero(lower)) return {OptionValue::Number, *nonZero, std::string(text)};
    if (lower == "yes" || lower == "no") return {OptionValue::Boolean, lower == "yes", std::string(text)};
    return {OptionValue::Text, false, std::string(text)};
}

// A text in a switch reads by its first character: "Y", "T" or a digit 1..9
// mean on.
bool truthOf(const OptionValue& value) {
    if (value.kind != OptionValue::Text) return value.truth;
    if (value.text.empty()) return false;
    const char first = value.text.front();
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
}

using Options = InAppBrowserOptions;
using Switch = bool Options::*;
using OptionalText = std::optional<std::string> Options::*;
using Text = std::string Options::*;

struct Field {
    std::string_view key;
    std::variant<Switch, OptionalText, Text> member;
};

// "beforeload" is read apart: any number or yes/no there turns it on.
constexpr std::array kFields{
    Field{"location", &Options::location},
    Field{"toolbar", &Options::toolbar},
    Field{"closebuttoncaption", &Options::closeButtonCaption},
    Field{"closebuttoncolor", &Options::closeButtonColor},
    Field{"lefttoright", &Options::leftToRight},
    Field{"toolbarposition", &Options::toolbarPosition},
    Field{"toolbarcolor", &Options::toolbarColor},
    Field{"toolbartranslucent", &Options::toolbarTranslucent},
    Field{"hidenavigationbuttons", &Options::hideNavigationButtons},
    Field{"navigationbuttoncolor", &Options::navigationButtonColor},
    Field{"cleardata", &Options::clearData},
    Field{"clearcache", &Options::clearCache},
    Field{"clearsessioncache", &Options::clearSessionCache},
    Field{"hidespinner", &Options::hideSpinner},
    Field{"presentationstyle", &Options::presentationStyle},
    Field{"transitionstyle", &Options::transitionStyle},
    Field{"enableviewportscale", &Options::enableViewportScale},
    Field{"mediaplaybackrequiresuseraction", &Options::mediaPlaybackRequiresUserAction},
    Field{"allowinlinemediaplayback", &Options::allowInlineMediaPlayback},
    Field{"hidden", &Options::hidden},
    Field{"disallowoverscroll", &Options::disallowOverscroll},
};

template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

void store(Options& options, std::string_view key, const OptionValue& value) {
    if (key == "beforeload") {
        options.beforeLoad = value.kind == OptionValue::Text ? value.text : "yes";
        return;
    }
    const auto field = std::ranges::find(kFields, key, &Field::key);
    if (field == kFields.end()) return;
    // A text option keeps what the page wrote, even when it reads as a number
    // or yes/no: a caption "123" stays "123".
    std::visit(Overloaded{[&](Switch member) { options.*member = truthOf(value); },
                          [&](auto member) { options.*member = value.text; }},
               field->member);
}

}  // namespace

InAppBrowserOptions parseInAppBrowserOptions(std::string_view text) {
    InAppBrowserOptions options;
    for (const auto item : splitAt(text, ',')) {
        const auto pair = splitAt(item, '=');
        if (pair.size() != 2) continue;
        store(options, lowercased(pair[0]), readValue(pair[1]));
    }
    return options;
}

}  // namespace pallad::browser

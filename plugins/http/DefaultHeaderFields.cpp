/*
 * Computes the Accept-Language and User-Agent fields from an HttpClientEnvironment, and reads the
 * user's languages out of the locale variables. defaultHeaderFields joins the two value builders;
 * preferredLanguagesFromEnvironment stands apart and yields a list in the form that
 * preferredLanguages takes. No state is kept between calls.
 */
#include "DefaultHeaderFields.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace pallad {
namespace {

bool isAscii(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // the test.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letters to Latin, Latin to ASCII, anything left removed; nothing when ICU
// cannot do it (the caller then keeps the text as it was).
std::optional<std::string> transliteratedToAscii(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> transliterator(icu::Transliterator::createInstance(
        "Any-Latin; Latin-ASCII; [:^ASCII:] Remove", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !transliterator) return std::nullopt;
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    transliterator->transliterate(unicode);
    std::string out;
    unicode.toUTF8String(out);
    if (!isAscii(out)) return std::nullopt;
    return out;
}

// "de_AT.UTF-8@euro" → "de-AT"; empty for "C", "POSIX" and empty entries.
std::string languageTagFromLocaleName(std::string_view name) {
    // Without either mark find_first_of gives npos and substr keeps the whole name. Cutting comes
    // before the comparison so that "C.UTF-8" counts as "C".
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

}  // namespace

std::string acceptLanguageHeaderValue(const std::vector<std::string>& languages) {
    std::string out;
    // q in tenths, so the values are exact: 10 for the first, then 9, 8 ...
    for (std::size_t position = 0; position < languages.size() && position < 6; ++position) {
        // Position stays below 6, so this cannot wrap; position 1 gives 9 tenths, written "0.9".
        const std::size_t tenths = 10 - position;
        if (!out.empty()) out += ", ";
        out += languages[position] + ";q=" + (tenths == 10 ? "1" : "0." + std::to_string(tenths));
    }
    return out;
}

std::string userAgentHeaderValue(const HttpClientEnvironment& environment) {
    const std::string& name =
        environment.executableName.empty() ? environment.bundleIdentifier : environment.executableName;
    const std::string& version = environment.shortVersion.empty() ? environment.buildVersion : environment.shortVersion;
    // Two decimals from integers, not "%.2f": a desktop's LC_NUMERIC could
    // turn the point into a comma.
    const auto hundredths = static_cast<long long>(environment.screenScale * 100 + 0.5);
    char scale[32];
    // A scale of 2.625 becomes 262.5 + 0.5, truncated to 263, and prints "2.63"; the zero padding
    // keeps 205 as "2.05" rather than "2.5".
    std::snprintf(scale, sizeof scale, "%lld.%02lld", hundredths / 100, hundredths % 100);
    std::string text = name + "/" + version + " (" + environment.deviceModel + "; iOS " + environment.systemVersion +
                       "; Scale/" + scale + ")";
    if (isAscii(text)) return text;
    return transliteratedToAscii(text).value_or(text);
}

HttpHeaderFields defaultHeaderFields(const HttpClientEnvironment& environment) {
    HttpHeaderFields fields;
    if (!environment.preferredLanguages.empty())
        fields.set("Accept-Language", acceptLanguageHeaderValue(environment.preferredLanguages));
    fields.set("User-Agent", userAgentHeaderValue(environment));
    return fields;
}

std::vector<std::string> preferredLanguagesFromEnvironment(const std::function<const char*(const char*)>& lookup) {
    auto variable = [&](const char* name) -> std::string_view {
        const char* value = lookup(name);
        // Unset and empty variables are treated alike from here on.
        return value ? value : "";
    };
    std::string_view locale;
    // An empty LC_ALL falls through to LC_MESSAGES, then to LANG; when all three are empty the
    // result is an empty list.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = variable(name);
        if (!locale.empty()) break;
    }
    // LANGUAGE is ignored under the C locale, as gettext does.
    std::string_view list = languageTagFromLocaleName(locale).empty() ? std::string_view() : variable("LANGUAGE");
    // The locale passes through the loop below as a list of one; "C" gives an empty tag there and
    // is skipped.
    if (list.empty()) list = locale;

    std::vector<std::string> languages;
    while (!list.empty()) {
        const auto colon = list.find(':');
        std::string tag = languageTagFromLocaleName(list.substr(0, colon));
        // Repeats are compared after conversion, so "de_AT:de_AT.UTF-8:en" gives "de-AT", "en".
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
            languages.push_back(std::move(tag));
        // npos is tested before adding 1, because npos + 1 wraps to 0 and the loop would read the
        // same list forever.
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return languages;
}

}  // namespace pallad

/*
 * Checks the header values a request gets by default, as tables of input and expected text.
 * Language lists and client environments are built as plain values, and the locale variables are
 * read through a lookup function over a map, so the outcome does not hang on the machine's own
 * settings. The last test covers how such a language list is found in the first place.
 */
#include "DefaultHeaderFields.h"

#include <gtest/gtest.h>

#include <map>

namespace pallad::test {
namespace {

// The weight falls by 0.1 a place, from q=1 for the first language to q=0.5 for the sixth; "g" and
// "h" are dropped. An empty list gives an empty string.
TEST(HttpDefaultHeaders, AcceptLanguageWeighsAtMostSixLanguages) {
    const struct {
        std::vector<std::string> languages;
        const char* expected;
    } cases[] = {
        {{"en-US"}, "en-US;q=1"},
        {{"en-US", "en-GB"}, "en-US;q=1, en-GB;q=0.9"},
        {{"a", "b", "c", "d", "e", "f", "g", "h"}, "a;q=1, b;q=0.9, c;q=0.8, d;q=0.7, e;q=0.6, f;q=0.5"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(acceptLanguageHeaderValue(c.languages), c.expected);
}

TEST(HttpDefaultHeaders, UserAgentNamesAppModelSystemAndScale) {
    HttpClientEnvironment full{{}, "Demo", "org.example.demo", "2.1", "210", "PC", "6.1.0", 2};
    // An empty name falls back to the identifier and an empty version to the build number, hence
    // "org.example.demo/210".
    HttpClientEnvironment fallbacks{{}, "", "org.example.demo", "", "210", "PC", "6.1.0", 1.5};
    HttpClientEnvironment accented{{}, "Caf\u00e9 \u041c\u0438\u0440", "", "1.0", "", "\u00dcber\u2122 \u6771", "6", 1};
    const struct {
        HttpClientEnvironment environment;
        const char* expected;
    } cases[] = {
        {full, "Demo/2.1 (PC; iOS 6.1.0; Scale/2.00)"},
        {fallbacks, "org.example.demo/210 (PC; iOS 6.1.0; Scale/1.50)"},
        // Letters become Latin, then ASCII; what has no ASCII form goes.
        {accented, "Cafe Mir/1.0 (Uber dong; iOS 6; Scale/1.00)"},
    };
    for (const auto& c : cases) EXPECT_EQ(userAgentHeaderValue(c.environment), c.expected);
}

// With no language known the field is absent altogether, not present with an empty value.
TEST(HttpDefaultHeaders, FieldsLeaveOutAnUnknownLanguage) {
    HttpClientEnvironment environment{{}, "Demo", "", "1", "", "PC", "6", 1};
    EXPECT_EQ(defaultHeaderFields(environment), (HttpHeaderFields{{"User-Agent", "Demo/1 (PC; iOS 6; Scale/1.00)"}}));
    environment.preferredLanguages = {"de-AT"};
    EXPECT_EQ(defaultHeaderFields(environment), (HttpHeaderFields{{"Accept-Language", "de-AT;q=1"},
                                                                  {"User-Agent", "Demo/1 (PC; iOS 6; Scale/1.00)"}}));
}

TEST(HttpDefaultHeaders, LanguagesComeFromTheDesktopLocale) {
    using Variables = std::map<std::string, std::string>;
    const struct {
        Variables variables;
        std::vector<std::string> expected;
    } cases[] = {
        {{{"LANG", "de_AT.UTF-8@euro"}}, {"de-AT"}},
        {{{"LANGUAGE", "en_GB:en:fr:en_GB"}, {"LANG", "en_GB.UTF-8"}}, {"en-GB", "en", "fr"}},
        {{{"LC_ALL", "pt_BR.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}}, {"pt-BR"}},
        {{{"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}}, {"fr-FR"}},
        {{{"LC_ALL", ""}, {"LANG", "sv_SE.UTF-8"}}, {"sv-SE"}},
        // Under the C locale the LANGUAGE list does not apply.
        {{{"LANGUAGE", "fr"}, {"LANG", "C.UTF-8"}}, {}},
        {{{"LANGUAGE", "fr"}}, {}},
        {{{"LANG", "POSIX"}}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // A null pointer stands for an unset variable and "" for one set to nothing; an empty
        // LC_ALL still lets LANG decide.
        auto lookup = [&](const char* name) -> const char* {
            auto it = c.variables.find(name);
            return it == c.variables.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(preferredLanguagesFromEnvironment(lookup), c.expected);
    }
}

}  // namespace
}  // namespace pallad::test

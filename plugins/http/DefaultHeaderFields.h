#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "HttpHeaderFields.h"

namespace pallad {

// What the default header fields say about the application and the machine.
// The plugin fills it from the bundle and the platform; tests set it freely.
struct HttpClientEnvironment {
    // Language tags, most preferred first ("en-US").
    std::vector<std::string> preferredLanguages;
    // The application's name in "User-Agent": the executable name, or the
    // bundle identifier when there is none.
    std::string executableName;
    std::string bundleIdentifier;
    // Its version there: the short version, or the build version when none.
    std::string shortVersion;
    std::string buildVersion;
    std::string deviceModel;
    std::string systemVersion;
    double screenScale = 1;
};

// "tag;q=1, tag;q=0.9, ..." with q falling by 0.1 per place; at most six
// languages, the last at q=0.5. Empty when there are no languages.
std::string acceptLanguageHeaderValue(const std::vector<std::string>& languages);

// "name/version (model; iOS system; Scale/2.00)", transliterated to ASCII when
// it holds anything else (letters to Latin, then to ASCII, the rest removed),
// so the field stays a valid header value.
std::string userAgentHeaderValue(const HttpClientEnvironment& environment);

// "Accept-Language" (left out when no language is known) and "User-Agent":
// sent with every request unless the page gives the same fields.
HttpHeaderFields defaultHeaderFields(const HttpClientEnvironment& environment);

// The user's languages as the desktop states them: the list in LANGUAGE,
// unless the locale (LC_ALL, LC_MESSAGES, LANG, first set wins) is "C" or
// "POSIX", else the locale's own language. "de_AT.UTF-8@euro" becomes
// "de-AT"; repeats are dropped. `lookup` reads a variable (getenv by default).
std::vector<std::string> preferredLanguagesFromEnvironment(
    const std::function<const char*(const char*)>& lookup = [](const char* name) { return std::getenv(name); });

}  // namespace pallad

#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/URL.h"

namespace re2 {
class RE2;
}

namespace pallad {

inline constexpr std::string_view kPLDDefaultAllowListRejectionString = "ERROR allowList rejection: url='%@'";
inline constexpr std::string_view kPLDDefaultSchemeName = "pld-default-scheme";

// One origin pattern, compiled per component. An absent component matches
// anything.
class PLDAllowListPattern {
public:
    PLDAllowListPattern(const std::optional<std::string>& scheme, const std::optional<std::string>& host,
                        const std::optional<std::string>& port, const std::optional<std::string>& path);
    ~PLDAllowListPattern();
    PLDAllowListPattern(PLDAllowListPattern&&) noexcept;
    PLDAllowListPattern& operator=(PLDAllowListPattern&&) noexcept;

    bool matches(const URL& url) const;

    // The pattern text as an expression matching exactly that text; with
    // wildcards, "*" stands for any run of characters and a trailing "/*"
    // also matches nothing at all.
    static std::string regexFromPattern(std::string_view pattern, bool allowWildcards);

private:
    std::unique_ptr<re2::RE2> scheme_;
    std::unique_ptr<re2::RE2> host_;
    std::optional<int> port_;
    std::unique_ptr<re2::RE2> path_;
};

// Answers whether a URL may be used, from entries as written in the
// configuration file ("https://*.example.org/*", "example.org", "tel:*", "*").
class PLDAllowList {
public:
    explicit PLDAllowList(const std::vector<std::string>& entries);

    void addAllowListEntry(std::string_view entry);
    // "http", "https", "ftp" and "ftps" always are.
    bool schemeIsAllowed(const std::string& scheme) const;
    bool URLIsAllowed(const URL& url, bool logFailure = true) const;
    std::string errorStringForURL(const URL& url) const;

    // Nothing once "*" allowed everything.
    const std::optional<std::vector<PLDAllowListPattern>>& allowList() const { return allowList_; }
    // The schemes named by entries, as written; nothing when any is permitted.
    const std::optional<std::set<std::string>>& permittedSchemes() const { return permittedSchemes_; }

    std::string allowListRejectionFormatString{kPLDDefaultAllowListRejectionString};

private:
    std::optional<std::vector<PLDAllowListPattern>> allowList_{std::in_place};
    std::optional<std::set<std::string>> permittedSchemes_{std::in_place};
};

}  // namespace pallad

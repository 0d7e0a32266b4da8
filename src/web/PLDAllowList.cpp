/*
 * Decides whether a URL may be used by matching it against configured entries. One grammar
 * expression splits an entry into parts, which are compiled into a PLDAllowListPattern; an entry
 * without a scheme gives two patterns, for http and https. URLIsAllowed() checks the scheme
 * against the permitted set and then looks for a matching pattern. The entry "*" empties both
 * optionals, after which URLs pass unchecked and further entries are ignored.
 */
#include "web/PLDAllowList.h"

#include <re2/re2.h>

#include "base/TextCase.h"
#include "base/Log.h"

namespace pallad {
namespace {

std::unique_ptr<re2::RE2> compile(const std::string& expression, bool caseSensitive) {
    re2::RE2::Options options;
    options.set_case_sensitive(caseSensitive);
    // A bad expression is dealt with below, so RE2 need not report it as well.
    options.set_log_errors(false);
    auto re = std::make_unique<re2::RE2>(expression, options);
    // An expression that does not compile matches anything, like an absent one.
    if (!re->ok()) return nullptr;
    return re;
}

// A null expression stands for a component that accepts anything. Otherwise the whole text must
// match, so "example.org" does not accept "notexample.org".
bool wholeMatch(const re2::RE2* re, std::string_view text) {
    return !re || re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *re);
}

// The slash has to stay in this set, because regexFromPattern() looks for its escaped form at the
// end of a path.
bool isMetacharacter(char c) {
    static constexpr std::string_view meta = "\\^$.|?*+()[]{}/-";
    return meta.find(c) != std::string_view::npos;
}

// The entry grammar: optional scheme, host (maybe "*." and a domain, or "*"),
// port and path.
const re2::RE2& entryGrammar() {
    static const re2::RE2 grammar(R"(((\*|[A-Za-z-]+):/?/?)?(((\*\.)?[^*/:]+)|\*)?(:(\d+))?(/.*)?)");
    return grammar;
}

std::optional<std::string> group(const re2::StringPiece& piece) {
    // RE2 leaves the data pointer null for a group that took no part, which keeps an absent
    // component apart from an empty one.
    if (piece.data() == nullptr) return std::nullopt;
    return std::string(piece.data(), piece.size());
}

bool isFtpOrWeb(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps";
}

std::string replacePlaceholder(std::string_view format, const std::string& value) {
    std::string text(format);
    // Only the first placeholder is filled, by plain replacement, so percent signs in a URL are
    // left alone.
    const auto at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

PLDAllowListPattern::PLDAllowListPattern(const std::optional<std::string>& scheme,
                                         const std::optional<std::string>& host,
                                         const std::optional<std::string>& port,
                                         const std::optional<std::string>& path) {
    if (scheme && *scheme != "*") scheme_ = compile(regexFromPattern(*scheme, false), false);
    if (host && *host != "*") {
        if (host->starts_with("*.")) {
            // The optional prefix must end in a dot: "*.example.org" accepts "example.org" and
            // "a.b.example.org" but not "notexample.org".
            host_ = compile(R"(([a-z0-9.-]*\.)?)" + regexFromPattern(host->substr(2), false), false);
        } else {
            host_ = compile(regexFromPattern(*host, false), false);
        }
    }
    if (port && *port != "*") port_ = std::atoi(port->c_str());
    // The path is the one component compared with regard to case, and the one where "*" works
    // anywhere in the text.
    if (path && *path != "/*") path_ = compile(regexFromPattern(*path, true), true);
}

// Defined here because the header only declares RE2, and destroying a unique_ptr needs the
// complete type.
PLDAllowListPattern::~PLDAllowListPattern() = default;
PLDAllowListPattern::PLDAllowListPattern(PLDAllowListPattern&&) noexcept = default;
PLDAllowListPattern& PLDAllowListPattern::operator=(PLDAllowListPattern&&) noexcept = default;

std::string PLDAllowListPattern::regexFromPattern(std::string_view pattern, bool allowWildcards) {
    std::string regex;
    for (char c : pattern) {
        if (allowWildcards && c == '*') {
            regex += ".*";
            continue;
        }
        if (isMetacharacter(c)) regex += '\\';
        regex += c;
    }
    if (allowWildcards && regex.ends_with("\\/.*")) regex.replace(regex.size() - 4, 4, "(\\/.*)?");
    return regex + "$";
}

bool PLDAllowListPattern::matches(const URL& url) const {
    if (!wholeMatch(scheme_.get(), url.scheme())) return false;
    // A pattern that names a host refuses a URL without one. The entry "tel:*" has the host "*",
    // which leaves host_ null, so it still accepts such URLs.
    if (host_ && (url.host().empty() || !wholeMatch(host_.get(), url.host()))) return false;
    if (port_ && url.port() != port_) return false;
    return wholeMatch(path_.get(), url.path());
}

PLDAllowList::PLDAllowList(const std::vector<std::string>& entries) {
    for (const auto& entry : entries) addAllowListEntry(entry);
}

void PLDAllowList::addAllowListEntry(std::string_view entry) {
    if (!allowList_) return;
    if (entry == "*") {
        log("Unlimited access to network resources");
        allowList_.reset();
        permittedSchemes_.reset();
        return;
    }
    re2::StringPiece groups[9];
    if (!entryGrammar().Match(re2::StringPiece(entry.data(), entry.size()), 0, entry.size(), re2::RE2::ANCHOR_START,
                              groups, 9)) {
        return;
    }
    const auto scheme = group(groups[2]);
    auto host = group(groups[3]);
    const auto port = group(groups[7]);
    const auto path = group(groups[8]);
    if ((scheme == "file" || scheme == "content") && !host) host = "*";
    if (scheme) {
        allowList_->emplace_back(scheme, host, port, path);
    } else {
        allowList_->emplace_back(std::string("http"), host, port, path);
        allowList_->emplace_back(std::string("https"), host, port, path);
    }
    // Entries without a scheme add nothing here, since schemeIsAllowed() accepts http and https
    // anyway.
    if (!permittedSchemes_ || !scheme) return;
    if (*scheme == "*") permittedSchemes_.reset();
    else permittedSchemes_->insert(*scheme);
}

bool PLDAllowList::schemeIsAllowed(const std::string& scheme) const {
    // The set starts out empty, not absent, so a scheme such as "tel" is refused until an entry
    // names it or permits any scheme.
    return isFtpOrWeb(scheme) || !permittedSchemes_ || permittedSchemes_->contains(scheme);
}

bool PLDAllowList::URLIsAllowed(const URL& url, bool logFailure) const {
    if (!allowList_) return true;
    const std::string scheme = lowercased(url.scheme());
    bool allowed = false;
    if (schemeIsAllowed(scheme)) {
        if (isFtpOrWeb(scheme)) {
            // Entries for any scheme are written against a stand-in scheme.
            auto standIn = URL::parse(std::string(kPLDDefaultSchemeName) + "://" + url.host() +
                                      URL::percentEncodePath(url.path()));
            allowed = standIn && URLIsAllowed(*standIn, false);
        }
        for (const auto& pattern : *allowList_) {
            if (allowed) break;
            allowed = pattern.matches(url);
        }
    }
    if (!allowed && logFailure) log("{}", errorStringForURL(url));
    return allowed;
}

std::string PLDAllowList::errorStringForURL(const URL& url) const {
    return replacePlaceholder(allowListRejectionFormatString, url.absoluteString());
}

}  // namespace pallad

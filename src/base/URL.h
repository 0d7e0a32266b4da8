#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pallad {

// The one URL type of the project: an RFC 3986 URI reference with its parts.
// Parts hold their text as written (percent-encoded); path() decodes.
class URL {
public:
    // Nothing when the text is not a URI reference.
    static std::optional<URL> parse(std::string_view text);
    // "file://" followed by the absolute path, percent-encoded.
    static URL fileURL(const std::filesystem::path& path);

    // Resolves a reference against this URL (RFC 3986, section 5).
    std::optional<URL> resolve(std::string_view reference) const;

    const std::string& absoluteString() const { return text_; }
    bool isAbsolute() const { return !scheme_.empty(); }
    bool isFileURL() const { return scheme_ == "file"; }

    // Lower-cased.
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    std::optional<int> port() const { return port_; }
    const std::string& percentEncodedPath() const { return path_; }
    std::string path() const { return percentDecode(path_); }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool operator==(const URL& other) const { return text_ == other.text_; }

    // Characters a URL path may hold unencoded: letters, digits and
    // "!$&'()*+,-./:;=@_~".
    static std::string percentEncodePath(std::string_view text);
    // The same, also leaving "?" unencoded, as a fragment may.
    static std::string percentEncodeFragment(std::string_view text);
    static std::string percentDecode(std::string_view text);
    // Keeps ASCII letters, digits and `keptPunctuation`; encodes every other
    // byte as "%XX".
    static std::string percentEncode(std::string_view text, std::string_view keptPunctuation);

private:
    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The URL for a log line: without its query and fragment, which may carry
// codes, tokens or hints that must never reach a log.
std::string urlForLog(std::string_view url);

}  // namespace pallad

/*
 * Splits URI references into parts, resolves them against a base and converts percent-encoding.
 * uriparser decides whether a text is valid and supplies scheme, host, port, query and fragment,
 * while the path is cut from the original text so that it stays as written. Resolving and building
 * a file URL both end in URL::parse, so every URL made here has parts that agree with its text.
 */
#include "base/URL.h"

#include <uriparser/Uri.h>

#include <charconv>
#include <memory>

#include "base/TextCase.h"

namespace pallad {
namespace {

// Owns the memory uriparser allocates for one parse. The ranges inside `uri` point into `text`,
// which must therefore outlive this object and stay unchanged.
struct ParsedUri {
    UriUriA uri{};
    bool valid = false;
    explicit ParsedUri(const std::string& text) {
        const char* error = nullptr;
        valid = uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &error) == URI_SUCCESS;
    }
    ~ParsedUri() { uriFreeUriMembersA(&uri); }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;
};

std::string rangeText(const UriTextRangeA& range) {
    if (!range.first || !range.afterLast) return {};
    return std::string(range.first, range.afterLast);
}

std::string toString(const UriUriA& uri) {
    int chars = 0;
    if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS) return {};
    // The required count leaves out the terminating zero, which uriToStringA does write, hence one
    // extra character here that the resize below drops.
    std::string out(static_cast<std::size_t>(chars) + 1, '\0');
    if (uriToStringA(out.data(), &uri, chars + 1, nullptr) != URI_SUCCESS) return {};
    out.resize(static_cast<std::size_t>(chars));
    return out;
}

constexpr std::string_view kPathPunctuation = "!$&'()*+,-./:;=@_~";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view input) {
    URL url;
    url.text_ = std::string(input);
    // Parses the stored copy rather than `input`, because the pointer arithmetic below mixes the
    // parser's ranges with `begin` and `end`.
    ParsedUri parsed(url.text_);
    if (!parsed.valid) return std::nullopt;
    const UriUriA& uri = parsed.uri;
    const char* begin = url.text_.data();
    const char* end = begin + url.text_.size();

    url.scheme_ = lowercased(rangeText(uri.scheme));
    url.host_ = rangeText(uri.hostText);
    const std::string port = rangeText(uri.portText);
    if (!port.empty()) {
        int value = 0;
        // A port too large for an int leaves port_ empty instead of failing the parse.
        if (std::from_chars(port.data(), port.data() + port.size(), value).ec == std::errc()) url.port_ = value;
    }

    // The path runs from the end of the authority (or the scheme) to the
    // query or fragment; an authority starts with "//" and runs to the next
    // "/", "?" or "#".
    const char* pathStart = uri.scheme.afterLast ? uri.scheme.afterLast + 1 : begin;
    if (end - pathStart >= 2 && pathStart[0] == '/' && pathStart[1] == '/') {
        pathStart += 2;
        while (pathStart < end && *pathStart != '/' && *pathStart != '?' && *pathStart != '#') ++pathStart;
    }
    const char* pathEnd = pathStart;
    while (pathEnd < end && *pathEnd != '?' && *pathEnd != '#') ++pathEnd;
    url.path_ = std::string(pathStart, pathEnd);
    // An empty query, as in "/a?", is kept distinct from no query at all; the fragment is treated
    // likewise.
    if (uri.query.first) url.query_ = rangeText(uri.query);
    else if (pathEnd < end && *pathEnd == '?') url.query_ = std::string();
    if (uri.fragment.first) url.fragment_ = rangeText(uri.fragment);
    else if (!url.text_.empty() && url.text_.back() == '#') url.fragment_ = std::string();
    return url;
}

URL URL::fileURL(const std::filesystem::path& path) {
    // The result of parse can be dereferenced because the encoding leaves only characters that a
    // URI path accepts; a literal "%" becomes "%25".
    return *parse("file://" + percentEncodePath(std::filesystem::absolute(path).lexically_normal().string()));
}

std::optional<URL> URL::resolve(std::string_view reference) const {
    ParsedUri base(text_);
    const std::string referenceText(reference);
    ParsedUri relative(referenceText);
    if (!base.valid || !relative.valid) return std::nullopt;
    UriUriA resolved{};
    if (uriAddBaseUriExA(&resolved, &relative.uri, &base.uri, URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
        uriFreeUriMembersA(&resolved);
        return std::nullopt;
    }
    // Written out while `base` and `relative` are still alive, as the resolved parts may point
    // into their texts.
    std::string text = toString(resolved);
    uriFreeUriMembersA(&resolved);
    return parse(text);
}

std::string URL::percentEncode(std::string_view text, std::string_view keptPunctuation) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Works byte by byte, so a two-byte character such as C3 A9 becomes "%C3%A9".
        if (alphanumeric || (c != 0 && keptPunctuation.find(static_cast<char>(c)) != std::string_view::npos)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string URL::percentEncodePath(std::string_view text) { return percentEncode(text, kPathPunctuation); }

std::string URL::percentEncodeFragment(std::string_view text) {
    return percentEncode(text, std::string(kPathPunctuation) + "?");
}

std::string URL::percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands. Decoded output is not
        // scanned again: "%2541" gives "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Cuts the raw text without parsing it, so it also works on text that is not a valid URL.
std::string urlForLog(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

}  // namespace pallad

#include "PLDFilesystemURL.h"

namespace pallad {
namespace {

// URL::scheme() is lower-cased, but these URLs are told apart by their
// scheme exactly as written.
bool hasScheme(const URL& url, std::string_view scheme) {
    const std::string& text = url.absoluteString();
    return url.scheme() == scheme && text.compare(0, scheme.size(), scheme) == 0;
}

bool isLocalFileURL(const URL& url) { return hasScheme(url, kPLDFilesystemURLPrefix) && url.host() == "localhost"; }

// The decoded path without a trailing "/" (a lone "/" stays).
std::string pathOf(const URL& url) {
    std::string path = url.path();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The first non-empty segment of a path, which names the file system.
std::optional<std::string> firstSegment(const std::string& path) {
    const auto start = path.find_first_not_of('/');
    if (start == std::string::npos) return std::nullopt;
    return path.substr(start, path.find('/', start) - start);
}

}  // namespace

PLDFilesystemURL PLDFilesystemURL::fileSystemURLWithString(std::string_view text) {
    const auto url = URL::parse(text);
    if (!url) return {};
    return fileSystemURLWithURL(*url);
}

PLDFilesystemURL PLDFilesystemURL::fileSystemURLWithURL(const URL& url) {
    return {url, filesystemNameForLocalURI(url), fullPathForLocalURI(url)};
}

std::optional<std::string> PLDFilesystemURL::filesystemNameForLocalURI(const URL& url) {
    if (isLocalFileURL(url)) return firstSegment(pathOf(url));
    if (hasScheme(url, kPLDAssetsLibraryScheme)) return std::string(kPLDAssetsLibraryScheme);
    return std::nullopt;
}

std::optional<std::string> PLDFilesystemURL::fullPathForLocalURI(const URL& url) {
    if (isLocalFileURL(url)) {
        std::string path = pathOf(url);
        if (url.query()) path += "?" + *url.query();
        const auto slash = path.find('/', 1);
        return slash == std::string::npos ? std::string() : path.substr(slash);
    }
    // Everything after "assets-library:/", so the host is the first
    // segment. Only the "//" form has a path beginning with "/" there.
    const std::string_view text = url.absoluteString();
    const std::string_view prefix = kPLDAssetsLibraryPrefix;
    if (hasScheme(url, kPLDAssetsLibraryScheme) && text.starts_with(prefix))
        return std::string(text.substr(prefix.size() - 1));
    return std::nullopt;
}

std::string PLDFilesystemURL::absoluteURL() const {
    return "pldfile://localhost/" + fileSystemName.value_or("") + fullPath.value_or("");
}

}  // namespace pallad

/*
 * Turns the configured web folder, start page and error page into URLs to load. Values containing
 * "://" are parsed as URLs, while the others are looked up as files through the main bundle, where
 * a missing bundle or file gives nothing. Results are not cached, so each call searches again.
 */
#include "core/PLDStartPage.h"

#include "core/PLDBundle.h"

namespace pallad {

PLDStartPage::PLDStartPage(std::string webFolder, std::string startPage, std::string errorPage)
    : webFolder_(std::move(webFolder)), startPage_(std::move(startPage)), errorPage_(std::move(errorPage)) {}

std::optional<URL> PLDStartPage::appUrl() const {
    if (startPage_.find("://") != std::string::npos) return URL::parse(startPage_);
    if (webFolder_.find("://") != std::string::npos) return URL::parse(webFolder_ + "/" + startPage_);
    // The web folder is itself a bundle below the main one. The whole start page string is the
    // resource name here, with no query or fragment split off.
    if (webFolder_.find(".bundle") != std::string::npos || webFolder_.find(".framework") != std::string::npos) {
        auto main = PLDBundle::mainBundle();
        auto bundle = main ? PLDBundle::open(main->bundlePath() / webFolder_) : nullptr;
        auto file = bundle ? bundle->pathForResource(startPage_) : std::nullopt;
        if (!file) return std::nullopt;
        return URL::fileURL(*file);
    }
    auto parsed = URL::parse(startPage_);
    if (!parsed) return std::nullopt;
    auto path = pathForResource(parsed->path());
    if (!path) return std::nullopt;
    URL url = URL::fileURL(*path);
    // Query and fragment of the start page are kept.
    if (auto rest = startPage_.find_first_of("?#"); rest != std::string::npos) {
        // For "index.html?a=1#top" the part "?a=1#top" is resolved against the file's URL; if that
        // fails, the plain file URL is returned.
        if (auto withRest = url.resolve(startPage_.substr(rest))) return withRest;
    }
    return url;
}

std::optional<URL> PLDStartPage::errorURL() const {
    if (errorPage_.empty()) return std::nullopt;
    if (errorPage_.find("://") != std::string::npos) return URL::parse(errorPage_);
    auto parsed = URL::parse(errorPage_);
    auto path = parsed ? pathForResource(parsed->path()) : std::nullopt;
    if (!path) return std::nullopt;
    return URL::fileURL(*path);
}

std::optional<std::string> PLDStartPage::pathForResource(std::string_view path) const {
    auto bundle = PLDBundle::mainBundle();
    if (!bundle) return std::nullopt;
    // Splits at the last slash: with the web folder "www", "a/b/c.html" is looked up as "c.html"
    // in "www/a/b".
    const auto slash = path.rfind('/');
    const std::string_view fileName = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string directory = webFolder_;
    if (slash != std::string_view::npos) directory += "/" + std::string(path.substr(0, slash));
    auto file = bundle->pathForResource(fileName, {}, directory);
    if (!file) return std::nullopt;
    return file->string();
}

}  // namespace pallad

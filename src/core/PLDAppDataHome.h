#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pallad {

// The application's own writable folders: Documents/, Library/,
// Library/Caches/ and tmp/ under one root, created when the home is opened.
class PLDAppDataHome {
public:
    // The default root for an application: "$XDG_DATA_HOME/pallad/<appId>"
    // (XDG_DATA_HOME defaults to ~/.local/share).
    static std::filesystem::path defaultRoot(const std::string& appId);

    // Creates the folders under `root`; nothing (and the reason) on failure.
    static std::optional<PLDAppDataHome> open(const std::filesystem::path& root, std::string* error = nullptr);

    // The home of this process, set once at start-up.
    static const PLDAppDataHome* current();
    static void setCurrent(std::optional<PLDAppDataHome> home);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path documents() const { return root_ / "Documents"; }
    std::filesystem::path library() const { return root_ / "Library"; }
    std::filesystem::path caches() const { return root_ / "Library" / "Caches"; }
    std::filesystem::path tmp() const { return root_ / "tmp"; }
    // Where the web views keep the app's website data (cookies, storage) and
    // their caches; the web engine makes them.
    std::filesystem::path websiteData() const { return library() / "WebKit"; }
    std::filesystem::path websiteCaches() const { return caches() / "WebKit"; }

private:
    std::filesystem::path root_;
};

}  // namespace pallad

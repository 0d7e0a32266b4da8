#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/PLDBundle.h"

namespace pallad::test {

// The configuration entry that starts the navigation filter with the app.
inline constexpr const char* kNavigationFilterFeature =
    R"(<feature name="IntentAndNavigationFilter"><param name="ios-package" value="PLDIntentAndNavigationFilter"/>)"
    R"(<param name="onload" value="true"/></feature>)";

// An application bundle in a fresh temporary directory, made from a map of
// relative path to content, and installed as the main bundle. Removed, and
// the main bundle unset, on destruction.
class TempBundle {
public:
    explicit TempBundle(const std::map<std::string, std::string>& files);
    ~TempBundle();

    TempBundle(const TempBundle&) = delete;
    TempBundle& operator=(const TempBundle&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& relative, const std::string& content) const;

    // An Info.plist document holding `body` (the dictionary's members).
    static std::string infoPlist(const std::string& body);

private:
    std::filesystem::path path_;
};

// A fresh temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace pallad::test

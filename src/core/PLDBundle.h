#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace pallad {

// An application bundle on disk: a directory holding Info.plist (the
// information list), config.xml, the web folder and other resources.
// Sub-bundles ("Name.bundle", "Name.framework") are bundles of their own.
//
// Named colours live in Colors.plist, a dictionary of name to "#RRGGBB";
// localized strings in "<language>.lproj/Localizable.plist" (or the bundle's
// own Localizable.plist), a dictionary of key to text.
class PLDBundle {
public:
    // Opens the bundle at `path`. Fails with a reason when the directory does
    // not exist or its Info.plist (when there is one) is malformed.
    static std::shared_ptr<PLDBundle> open(const std::filesystem::path& path, std::string* error = nullptr);

    // The application's own bundle, set once at start-up.
    static std::shared_ptr<PLDBundle> mainBundle();
    static void setMainBundle(std::shared_ptr<PLDBundle> bundle);

    const std::filesystem::path& bundlePath() const { return path_; }
    // The information list; an empty dictionary when the bundle has none.
    const Json& infoDictionary() const { return info_; }
    std::optional<std::string> infoString(std::string_view key) const;
    // What the application is known as: its CFBundleIdentifier, or the name
    // of the bundle's folder when it states none.
    std::string appIdentifier() const;
    // The main bundle's identifier; "pallad" before one is set.
    static std::string mainAppIdentifier();

    // The file `name` (plus "." and `type` when a type is given) in the
    // sub-directory `directory` of the bundle; nothing when it does not
    // exist or when the name would leave the bundle.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type = {},
                                                         std::string_view directory = {}) const;

    // A named colour as "#RRGGBB", or nothing.
    std::optional<std::string> namedColor(std::string_view name) const;

    // The translation of `key` for the user's language, or the key itself.
    std::string localizedString(std::string_view key) const;

private:
    std::filesystem::path path_;
    Json info_ = Json::object();
};

}  // namespace pallad

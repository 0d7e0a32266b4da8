/*
 * Gives access to an application directory and its property lists. open checks the directory and
 * loads Info.plist once into info_, from which infoString and appIdentifier answer; colours and
 * translations are read from their files at each call. One bundle can be set as the process's main
 * bundle, which the static methods work on.
 */
#include "core/PLDBundle.h"

#include <cstdlib>

#include "core/ProcessWide.h"
#include "core/PropertyList.h"

namespace pallad {
namespace {

ProcessWide<std::shared_ptr<PLDBundle>>& mainBundleSlot() {
    // Not destroyed at exit, so the main bundle stays reachable from code that runs late.
    static auto* slot = new ProcessWide<std::shared_ptr<PLDBundle>>;
    return *slot;
}

bool staysInside(const std::filesystem::path& relative) {
    // Joining an absolute path to the bundle's would replace it altogether.
    if (relative.is_absolute()) return false;
    for (const auto& part : relative)
        if (part == "..") return false;
    return true;
}

// The user's languages, most preferred first, from the locale environment
// ("de_CH.UTF-8" gives "de_CH" then "de").
std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string locale(value);
        // Cuts the encoding and the modifier: "sr_RS.UTF-8@latin" becomes "sr_RS".
        locale = locale.substr(0, locale.find_first_of(".@"));
        // The plain C locale names no language, and it ends the search: LC_ALL=C with LANG=de_DE
        // gives just "en" and "Base".
        if (locale.empty() || locale == "C" || locale == "POSIX") break;
        languages.push_back(locale);
        if (auto underscore = locale.find('_'); underscore != std::string::npos) {
            languages.push_back(locale.substr(0, underscore));
        }
        // The first variable that is set and not empty decides, so the later ones are not mixed
        // in.
        break;
    }
    languages.push_back("en");
    languages.push_back("Base");
    return languages;
}

}  // namespace

std::shared_ptr<PLDBundle> PLDBundle::open(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        if (error) *error = path.string() + " is not a directory";
        return nullptr;
    }
    auto bundle = std::make_shared<PLDBundle>();
    bundle->path_ = std::filesystem::absolute(path, ec).lexically_normal();
    const auto infoFile = bundle->path_ / "Info.plist";
    // A bundle without Info.plist is valid and keeps the empty dictionary info_ starts with.
    if (std::filesystem::exists(infoFile, ec)) {
        std::string reason;
        auto info = readPropertyListFile(infoFile, &reason);
        if (!info || !info->is_object()) {
            // A file that was read but holds, say, an array at the top has no reason text, so it
            // gets its own message.
            if (error) *error = infoFile.string() + (info ? ": the top level is not a dictionary" : ": " + reason);
            return nullptr;
        }
        bundle->info_ = std::move(*info);
    }
    return bundle;
}

std::shared_ptr<PLDBundle> PLDBundle::mainBundle() { return mainBundleSlot().get(); }

void PLDBundle::setMainBundle(std::shared_ptr<PLDBundle> bundle) { mainBundleSlot().set(std::move(bundle)); }

std::optional<std::string> PLDBundle::infoString(std::string_view key) const {
    auto it = info_.find(std::string(key));
    // A value of another type, such as a number, counts as missing.
    if (it == info_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string PLDBundle::appIdentifier() const {
    return infoString("CFBundleIdentifier").value_or(path_.filename().string());
}

std::string PLDBundle::mainAppIdentifier() {
    auto bundle = mainBundle();
    return bundle ? bundle->appIdentifier() : std::string("pallad");
}

std::optional<std::filesystem::path> PLDBundle::pathForResource(std::string_view name, std::string_view type,
                                                                std::string_view directory) const {
    if (name.empty()) return std::nullopt;
    std::string fileName(name);
    if (!type.empty()) fileName += "." + std::string(type);
    // An empty directory adds nothing: "Colors" with type "plist" is looked for as "Colors.plist"
    // directly in the bundle.
    const std::filesystem::path relative = std::filesystem::path(directory) / fileName;
    if (!staysInside(relative)) return std::nullopt;
    const auto file = path_ / relative;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    return file.lexically_normal();
}

std::optional<std::string> PLDBundle::namedColor(std::string_view name) const {
    // A missing Colors.plist, an unreadable one and an unknown name all give the same empty
    // result. The text found is returned without checking that it is a colour.
    auto file = pathForResource("Colors", "plist");
    auto colors = file ? readPropertyListFile(*file) : std::nullopt;
    if (!colors || !colors->is_object()) return std::nullopt;
    auto it = colors->find(std::string(name));
    if (it == colors->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string PLDBundle::localizedString(std::string_view key) const {
    std::vector<std::filesystem::path> tables;
    // With LANG=de_CH.UTF-8 the order is de_CH, de, en and Base, and then the bundle's own table.
    for (const auto& language : preferredLanguages()) tables.push_back(path_ / (language + ".lproj") / "Localizable.plist");
    tables.push_back(path_ / "Localizable.plist");
    for (const auto& table : tables) {
        auto strings = readPropertyListFile(table);
        if (!strings || !strings->is_object()) continue;
        auto it = strings->find(std::string(key));
        // The search goes on per key: one missing from the "de_CH" table can still be found in
        // "de", so a regional table needs just its differences.
        if (it != strings->end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(key);
}

}  // namespace pallad

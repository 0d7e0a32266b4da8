/*
 * Holds the decisions of the local-server engine as functions that keep no state; the check for a
 * snapshot's start page is passed in by the caller. localOrigin turns the preferences into an
 * origin, whose text then begins the addresses built here. chooseStartFolder and basePathToPersist
 * belong together: the second reduces a served folder to the name that the first looks for among
 * the snapshots. Folders are compared by the text of their paths, without asking the file system.
 */
#include "LocalServerRules.h"

#include <algorithm>
#include <array>

#include "base/JsonText.h"
#include "base/TextCase.h"
#include "core/Preferences.h"

namespace pallad::localserver {
namespace {

constexpr std::string_view kDefaultScheme = "vorel";
constexpr std::string_view kDefaultHost = "localhost";
// The asset handler's route to any file of the device.
constexpr std::string_view kAppFileRoute = "/_app_file_";

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isLetterOrDigit(char c) { return isLetter(c) || (c >= '0' && c <= '9'); }

// The first character must be a letter, the rest may also be digits, "+", "-" or ".": "my-app2"
// passes, "2app" and "my_app" do not.
bool isScheme(std::string_view text) {
    return !text.empty() && isLetter(text.front()) && std::all_of(text.begin(), text.end(), [](char c) {
               return isLetterOrDigit(c) || c == '+' || c == '-' || c == '.';
           });
}

bool isHostName(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return isLetterOrDigit(c) || c == '-' || c == '.'; });
}

std::optional<std::string> textSetting(const Json& settings, std::string_view key) {
    auto value = palladSettingForKey(settings, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string originScheme(const Json& settings) {
    const auto given = textSetting(settings, "iosScheme");
    if (!given || !isScheme(*given)) return std::string(kDefaultScheme);
    // Lower-cased before the comparison below, so "HTTPS" is turned away just like "https", while
    // "MyApp" becomes "myapp".
    std::string scheme = lowercased(*given);
    // The web view loads these itself and never asks a scheme handler.
    if (scheme == "http" || scheme == "https" || scheme == "file") return std::string(kDefaultScheme);
    return scheme;
}

// Without "." and ".." segments and without a trailing separator, so that
// "/www/" and "/www" compare and relate as the same folder.
std::filesystem::path plainFolder(const std::filesystem::path& folder) {
    // Normalizing keeps a trailing separator, which leaves the path without a filename:
    // "/a/../www/" becomes "/www/", and its parent path is "/www". The root "/" has no relative
    // part and stays as it is, since there is nothing to strip.
    auto plain = folder.lexically_normal();
    if (!plain.has_filename() && plain.has_relative_path()) plain = plain.parent_path();
    return plain;
}


}  // namespace

LocalOrigin localOrigin(const Json& settings) {
    LocalOrigin origin{.scheme = originScheme(settings), .host = std::string(kDefaultHost), .text = {}};
    // The host keeps its letter case. An empty name or one such as "my_app" fails the check and
    // leaves "localhost" in place.
    if (auto host = textSetting(settings, "Hostname"); host && isHostName(*host)) origin.host = std::move(*host);
    // No slash at the end: whatever is appended to this text as a path has to bring its own.
    origin.text = origin.scheme + "://" + origin.host;
    return origin;
}

bool isNewBinary(const StoredDeploy& stored, const BuildVersion& current) {
    return stored.lastVersionCode != current.code || stored.lastVersionName != current.name;
}

std::string lastPathComponent(std::string_view path) {
    while (path.ends_with('/')) path.remove_suffix(1);
    // With the trailing slashes gone, "/a/b//" has become "/a/b" and gives "b"; a path without a
    // slash is returned whole.
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

StartFolderChoice chooseStartFolder(const std::filesystem::path& bundleWww,
                                    const std::filesystem::path& snapshotsRoot,
                                    const std::optional<std::string>& storedBasePath, bool deployDisabled,
                                    bool newBinary,
                                    const std::function<bool(const std::filesystem::path&)>& snapshotHasStartPage) {
    // These cases are normal starts, so they carry no log line; only a stored name that turns out
    // unusable is worth reporting.
    if (deployDisabled || newBinary || !storedBasePath || storedBasePath->empty()) {
        return {.folder = bundleWww, .servesSnapshot = false, .logLine = std::nullopt};
    }
    // Only the name counts, so "/old/home/a1" is looked up as "a1" inside the present
    // snapshotsRoot and still works after the data home has moved.
    const std::string name = lastPathComponent(*storedBasePath);
    // Checked before the callback is asked, because ".." appended to snapshotsRoot would name the
    // folder above it.
    const bool staysInside = !name.empty() && name != "." && name != "..";
    if (staysInside && snapshotHasStartPage(snapshotsRoot / name)) {
        return {.folder = snapshotsRoot / name, .servesSnapshot = true, .logLine = std::nullopt};
    }
    return {.folder = bundleWww,
            .servesSnapshot = false,
            .logLine = "Local server: the stored snapshot \"" + *storedBasePath +
                       "\" cannot be served; serving the app's own files"};
}

std::string basePathToPersist(const std::filesystem::path& basePath, const std::filesystem::path& snapshotsRoot) {
    const auto folder = plainFolder(basePath);
    const auto name = folder.filename();
    // The parent must be snapshotsRoot itself. With the root "/d/snaps", "/d/snaps/a1/" gives
    // "a1", while "/d/snaps/a1/www" gives "", because its last component alone could not lead back
    // to it.
    if (folder.parent_path() != plainFolder(snapshotsRoot) || name.empty() || name == "." || name == "..") return "";
    return name.string();
}

std::string localURLForFileURL(const URL& request, const std::filesystem::path& startFile,
                               const std::filesystem::path& servedFolder, const LocalOrigin& origin) {
    const auto file = std::filesystem::path(request.path()).lexically_normal();
    std::string address = origin.text;
    if (file != startFile.lexically_normal()) {
        // With "/app/www" served, "/app/www/css/a.css" gives "css/a.css" and the address ends in
        // "/css/a.css". "/data/x.png" gives "../../data/x.png", whose first component is "..", so
        // it takes the file route with its full path. The result is empty when one path is
        // absolute and the other is not; that goes the same way.
        const auto relative = file.lexically_relative(plainFolder(servedFolder));
        if (relative.empty() || *relative.begin() == "..") {
            address += kAppFileRoute;
            address += URL::percentEncodePath(file.generic_string());
        } else {
            // "." means the served folder itself, which becomes the origin followed by a single
            // slash.
            address += "/" + URL::percentEncodePath(relative == "." ? "" : relative.generic_string());
        }
    }
    if (request.query()) address += "?" + *request.query();
    if (request.fragment()) address += "#" + *request.fragment();
    return address;
}

std::string pluginScript(const std::string& wkPluginSource, const LocalOrigin& origin) {
    // On a line of its own, so a source ending in a line comment cannot swallow it.
    return wkPluginSource + "\nwindow.WEBVIEW_SERVER_URL = " + scriptLiteral(origin.text) + ";";
}

std::optional<std::string> keyboardConfigScript(bool keyboardClassPresent, const Json& settings) {
    if (!keyboardClassPresent) return std::nullopt;
    const bool resizes = palladBoolSettingForKey(settings, "KeyboardResize", true);
    // An existing window.Vorel object is kept and only extended, so the script does not wipe what
    // others have put there.
    return std::string("window.Vorel = window.Vorel || {};window.Vorel.keyboardPlugin=true;"
                       "window.Vorel.keyboardResizes=") +
           (resizes ? "true" : "false");
}

std::string autoInjectedFrameworkScript(std::string source, const LocalOrigin& origin, std::string_view folderPath) {
    constexpr std::string_view lookup = "var pathPrefix = findPalladPath();";
    std::string prefix = origin.text;
    prefix += folderPath;
    const std::string fixed = "var pathPrefix = " + scriptLiteral(prefix + "/") + ";";
    // Searching on after each replacement: the inserted text is never read again.
    for (auto at = source.find(lookup); at != std::string::npos; at = source.find(lookup, at + fixed.size())) {
        source.replace(at, lookup.size(), fixed);
    }
    return source;
}

bool isHandedToSystem(std::string_view scheme) {
    constexpr std::array<std::string_view, 5> systemSchemes{"tel", "mailto", "facetime", "sms", "maps"};
    // The whole scheme has to match, in any letter case: "TEL" is found, "telnet" is not.
    return std::find(systemSchemes.begin(), systemSchemes.end(), lowercased(scheme)) != systemSchemes.end();
}

}  // namespace pallad::localserver

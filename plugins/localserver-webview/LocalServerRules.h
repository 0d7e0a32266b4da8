#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "base/URL.h"

namespace pallad::localserver {

// The origin the app's web folder is served from, e.g. vorel://localhost.
struct LocalOrigin {
    std::string scheme;
    std::string host;
    std::string text;  // scheme + "://" + host
    bool operator==(const LocalOrigin&) const = default;
};

// From the preferences "iosScheme" and "Hostname". The scheme is lower-cased
// (the web view reports schemes that way) and is "vorel" when absent, when it
// names a scheme the web view handles itself ("http", "https", "file") or is
// no valid scheme. The host is "localhost" unless a name of letters, digits,
// "-" and "." is given.
LocalOrigin localOrigin(const Json& settings);

// What the previous starts left in the app's stored defaults.
struct StoredDeploy {
    std::optional<std::string> serverBasePath, lastVersionCode, lastVersionName;
};
// The running build: its build number and its version text.
struct BuildVersion {
    std::string code, name;
};

// A new build when either stored value differs (absent counts as different).
bool isNewBinary(const StoredDeploy& stored, const BuildVersion& current);

// The last component of a path, trailing slashes ignored; "" for "" and "/".
std::string lastPathComponent(std::string_view path);

struct StartFolderChoice {
    std::filesystem::path folder;        // what to serve
    bool servesSnapshot = false;
    std::optional<std::string> logLine;  // why a stored snapshot was not used, when it was not
};

// The folder to serve at start: the stored snapshot (by its last component,
// inside `snapshotsRoot`) when deploying is enabled, the build is the one
// that stored it and a name is stored; otherwise the bundle's `bundleWww`.
// A stored name that leaves `snapshotsRoot` ("." or "..") or a snapshot
// without its start page (`snapshotHasStartPage` is asked with the snapshot's
// folder) falls back to the bundle with a log line, so a broken snapshot
// never leaves the app with a blank page.
StartFolderChoice chooseStartFolder(const std::filesystem::path& bundleWww,
                                    const std::filesystem::path& snapshotsRoot,
                                    const std::optional<std::string>& storedBasePath, bool deployDisabled,
                                    bool newBinary,
                                    const std::function<bool(const std::filesystem::path&)>& snapshotHasStartPage);

// The value to store as the served folder for the next start: the snapshot's
// name when `basePath` is a folder directly inside `snapshotsRoot`, else ""
// (the bundle's files). Never the name of the bundle's own folder, which
// chooseStartFolder would look for among the snapshots.
std::string basePathToPersist(const std::filesystem::path& basePath, const std::filesystem::path& snapshotsRoot);

// The origin's address for a file URL: the origin itself for `startFile`, a
// file inside `servedFolder` by its path relative to it, any other file
// under the asset handler's "/_app_file_" route; the request's query and
// fragment are kept.
std::string localURLForFileURL(const URL& request, const std::filesystem::path& startFile,
                               const std::filesystem::path& servedFolder, const LocalOrigin& origin);

// The bridge's page script followed by the statement that tells the page its
// origin.
std::string pluginScript(const std::string& wkPluginSource, const LocalOrigin& origin);

// Tells the page that the keyboard plugin is there and whether the keyboard
// resizes the page ("KeyboardResize", true by default); nothing without the
// plugin.
std::optional<std::string> keyboardConfigScript(bool keyboardClassPresent, const Json& settings);

// The framework's own script with its path lookup replaced by the folder it
// is served from under the origin (`folderPath` starts with "/").
std::string autoInjectedFrameworkScript(std::string source, const LocalOrigin& origin, std::string_view folderPath);

// Schemes whose links open in the system's own apps rather than in the web view.
bool isHandedToSystem(std::string_view scheme);

}  // namespace pallad::localserver

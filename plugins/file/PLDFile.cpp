/*
 * Carries out file commands by mapping their URL arguments to a registered file system and letting
 * that file system do the work. pluginInitialize() has to run before the actions, as it sets the
 * base folders and fills fileSystems_, the registry shared by the actions, the path mappings and
 * the URL scheme handler. Actions on a single entry usually go through withFileSystem(), which
 * answers bad URLs itself. Reads, copies and moves then run in the background, while writes and
 * truncations are queued per real file so that they apply in the order sent. Results go back
 * through the command delegate under the command's callback id.
 */
#include "PLDFile.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>

#include "PLDAssetLibraryFilesystem.h"
#include "PLDFilesystemURLProtocol.h"
#include "PLDLocalFilesystem.h"
#include "base/Files.h"
#include "base/Base64.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDBundle.h"
#include "core/PLDCommandDelegate.h"
#include "core/PLDViewController.h"
#include "base/TextCase.h"
#include "base/Utf8.h"
#include "base/Log.h"

namespace pallad {
namespace {

namespace fs = std::filesystem;

// Used when the "iosextrafilesystems" preference is absent. Each name has to match an entry of the
// table in registerExtraFileSystems(); an unmatched one is logged and skipped.
constexpr const char* kDefaultExtraFileSystems = "library,library-nosync,documents,documents-nosync,cache,bundle,root";
// What may stand unescaped in a URL: letters and digits (kept by the encoder)
// and the delimiters.
constexpr const char* kUrlCharacters = "-._~:/?#[]@!$&'()*+,;=";

// Guards the weak pointer below. Assigning a weak_ptr on one thread while another calls lock() on
// the same object is a data race. As a function-local static it is built on first use, so no
// static initialization order matters.
std::mutex& filePluginMutex() {
    static std::mutex mutex;
    return mutex;
}

// Weak, so this global access point does not keep the plugin alive once its owner lets go of it.
std::weak_ptr<PLDFile>& filePluginReference() {
    static std::weak_ptr<PLDFile> reference;
    return reference;
}

// Keeps empty parts and does not trim: "a,,b" gives "a", "" and "b", and an empty text gives one
// empty part. Spaces around a comma therefore become part of a name, which then matches no known
// file system.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        // Without a further comma, comma is npos and the count is still a huge number; substr()
        // cuts it at the end of the text, so the last part is whole.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// A name holding a NUL would reach another item than the one named.
bool holdsNul(std::string_view text) { return !isWholeSystemPath(text); }
// A URL without a full path counts as holding no NUL; whether such a URL belongs to a file system
// is tested separately by the callers.
bool holdsNul(const PLDFilesystemURL& url) { return url.fullPath && holdsNul(*url.fullPath); }

// The cast matters: std::isxdigit() is undefined for negative values other than EOF, and a plain
// char holding a UTF-8 byte can be negative.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Decodes the percent escapes and escapes again what may not stand in a URL;
// nothing when an escape is malformed.
std::optional<std::string> encodePath(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters. In "100%" the sign is at i = 3 of 4 characters, so
        // i + 2 = 5 is past the end and the text is refused; in "a%20b" i = 1 and both digits are
        // there.
        if (text[i] == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))) {
            return std::nullopt;
        }
    }
    // Decoding first keeps existing escapes from being escaped twice: "a%20b" and "a b" both end
    // as "a%20b". "%" is not among the kept characters, so "%25" decodes to "%" and comes out as
    // "%25" again.
    return URL::percentEncode(URL::percentDecode(text), kUrlCharacters);
}

// A file URL text of a directory: with a trailing "/" when it exists.
std::string directoryURL(const fs::path& directory) {
    std::string text = URL::fileURL(directory).absoluteString();
    std::error_code error;
    // The overload with an error code makes a missing or unreadable folder count as "not a
    // directory" instead of throwing.
    if (fs::is_directory(directory, error) && !text.ends_with("/")) text += "/";
    return text;
}

// Maps each byte to the code point of the same value, so binary data survives in a text result and
// the receiver gets one character per byte. The UTF-8 text can be up to twice as long as the data.
std::string latin1AsUtf8(const Bytes& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // Code points 0x80 to 0xFF take two UTF-8 bytes: the top two bits go into the first,
            // the low six into the second. 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// Free bytes of the volume that holds `path`.
std::optional<std::uint64_t> checkFreeDiskSpace(const fs::path& path) {
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) return std::nullopt;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize. The cast
    // comes before the multiplication because these fields can be 32 bits wide: 2,000,000 blocks
    // of 4096 bytes are 8,192,000,000 bytes, more than 32 bits hold.
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

// An absent argument, or one that is not a string, reads as "", so callers need no check of their
// own before using the text.
std::string stringAt(const PLDInvokedUrlCommand& command, std::size_t index) {
    return command.argumentAtIndex(index, "", PLDArgumentKind::String).get<std::string>();
}

// A number argument as an integer (absent or not a number: 0), clamped to the
// range of the type.
template <typename Integer>
Integer integerAt(const PLDInvokedUrlCommand& command, std::size_t index) {
    // Read as a double, so fractions are cut toward zero by the final cast: 2.9 gives 2.
    const double value = command.argumentAtIndex(index, 0, PLDArgumentKind::Number).get<double>();
    constexpr auto lowest = static_cast<double>(std::numeric_limits<Integer>::lowest());
    constexpr auto highest = static_cast<double>(std::numeric_limits<Integer>::max());
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined. For an unsigned type lowest is 0, so -5 becomes 0. The maximum of a
    // 64-bit type rounds up as a double (2^63 - 1 becomes 2^63), hence >= and not > in the next
    // test.
    if (value <= lowest) return std::numeric_limits<Integer>::lowest();
    if (value >= highest) return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

PLDPluginResult ok(Json message) { return PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, std::move(message)); }

}  // namespace

// Only binds action names to methods. The file systems are registered later, in
// pluginInitialize(), since shared_from_this() cannot be used while the object is still being
// constructed.
PLDFile::PLDFile() : PLDPlugin(kClassName) {
    addAction("requestFileSystem", &PLDFile::requestFileSystem);
    addAction("requestAllFileSystems", &PLDFile::requestAllFileSystems);
    addAction("requestAllPaths", &PLDFile::requestAllPaths);
    addAction("resolveLocalFileSystemURI", &PLDFile::resolveLocalFileSystemURI);
    addAction("getDirectory", &PLDFile::getDirectory);
    addAction("getFile", &PLDFile::getFile);
    addAction("getParent", &PLDFile::getParent);
    addAction("setMetadata", &PLDFile::setMetadata);
    addAction("remove", &PLDFile::remove);
    addAction("removeRecursively", &PLDFile::removeRecursively);
    addAction("copyTo", &PLDFile::copyTo);
    addAction("moveTo", &PLDFile::moveTo);
    addAction("getFileMetadata", &PLDFile::getFileMetadata);
    addAction("readEntries", &PLDFile::readEntries);
    addAction("readAsText", &PLDFile::readAsText);
    addAction("readAsDataURL", &PLDFile::readAsDataURL);
    addAction("readAsArrayBuffer", &PLDFile::readAsArrayBuffer);
    addAction("readAsBinaryString", &PLDFile::readAsBinaryString);
    addAction("truncate", &PLDFile::truncate);
    addAction("write", &PLDFile::write);
    addAction("testFileExists", &PLDFile::testFileExists);
    addAction("testDirectoryExists", &PLDFile::testDirectoryExists);
    addAction("getFreeDiskSpace", &PLDFile::getFreeDiskSpace);
    addAction("_getLocalFilesystemPath", &PLDFile::_getLocalFilesystemPath);
}

// Null before a plugin has been initialized and after the last one registered has been destroyed.
// The returned pointer keeps the plugin alive while the caller holds it.
std::shared_ptr<PLDFile> PLDFile::filePlugin() {
    std::lock_guard lock(filePluginMutex());
    return filePluginReference().lock();
}

// Requires the plugin to be owned by a shared_ptr already, or shared_from_this() throws. The inner
// block releases the mutex before the slower set-up begins. A later plugin that is initialized
// replaces the earlier one as the result of filePlugin().
void PLDFile::pluginInitialize() {
    {
        std::lock_guard lock(filePluginMutex());
        filePluginReference() = std::static_pointer_cast<PLDFile>(shared_from_this());
    }
    // The handler is given the same registry that is filled further down, so it needs no second
    // list of file systems.
    if (auto view = webView()) {
        view->setURLSchemeHandler(kPLDFilesystemURLPrefix, std::make_shared<PLDFilesystemURLProtocol>(fileSystems_));
    }

    // Starts from an empty registry, so initializing again does not add the same file systems
    // twice.
    fileSystems_->clear();
    // Without a data home (a plugin made outside an application) everything
    // lives in the system's temporary folder.
    const PLDAppDataHome* home = PLDAppDataHome::current();
    const fs::path temporary = fs::temp_directory_path();
    libraryPath_ = home ? home->library() : temporary;
    cachesPath_ = home ? home->caches() : temporary;
    rootDocsPath_ = home ? home->documents() : temporary;
    // The base folders are set before any registration, as registerExtraFileSystems() and several
    // actions read them from the members.
    appLibraryPath_ = libraryPath_ / "files";
    // lexically_normal() tidies the text alone, dropping "." and ".." parts without touching the
    // disk or following links.
    appTempPath_ = (home ? home->tmp() : temporary).lexically_normal();

    // preference() returns the value in lower case, so "Library" and "library" choose the same
    // branch below.
    const std::string location = preference("iospersistentfilelocation").value_or("compatibility");
    std::error_code error;
    fs::create_directories(appTempPath_, error);
    if (error) {
        log("Unable to create temporary directory: {}", error.message());
    } else {
        // Registered only once the folder is known to exist. A failure is logged and
        // initialization carries on with the remaining file systems.
        registerFilesystem(std::make_shared<PLDLocalFilesystem>("temporary", appTempPath_.string()));
    }
    if (location == "library") {
        fs::create_directories(appLibraryPath_, error);
        if (error) {
            log("Unable to create library directory: {}", error.message());
        } else {
            registerFilesystem(std::make_shared<PLDLocalFilesystem>("persistent", appLibraryPath_.string()));
        }
    } else if (location == "compatibility") {
        // Here "persistent" is the documents folder itself, so it covers the same files as the
        // extra file system "documents". changeInOrder() relies on real paths because of such
        // overlaps.
        registerFilesystem(std::make_shared<PLDLocalFilesystem>("persistent", rootDocsPath_.string()));
    } else {
        // The application goes on without a "persistent" file system.
        log("File plugin configuration error: Please set iosPersistentFileLocation in config.xml to one of "
            "\"library\" (for new applications) or \"compatibility\" (for compatibility with previous versions)");
    }
    registerFilesystem(std::make_shared<PLDAssetLibraryFilesystem>("assets-library"));
    registerExtraFileSystems(splitAtCommas(preference("iosextrafilesystems").value_or(kDefaultExtraFileSystems)));
}

// Nothing when there is no controller, the setting is absent or it is not a string, which lets
// callers add their default with value_or(). The name is looked up exactly as passed, while the
// value found is lowercased.
std::optional<std::string> PLDFile::preference(const std::string& name) const {
    auto controller = viewController();
    if (!controller) return std::nullopt;
    const Json& settings = controller->settings();
    const auto found = settings.find(name);
    if (found == settings.end() || !found->is_string()) return std::nullopt;
    return lowercased(found->get<std::string>());
}

// Works in two passes: the folders kept out of backup are prepared first, then the requested names
// are registered in the order given. Names not requested leave no trace, not even a created
// folder.
void PLDFile::registerExtraFileSystems(const std::vector<std::string>& names) {
    const auto bundle = PLDBundle::mainBundle();
    const std::vector<std::pair<std::string, fs::path>> available = {
        {"library", libraryPath_},
        {"library-nosync", libraryPath_ / "NoCloud"},
        {"documents", rootDocsPath_},
        {"documents-nosync", rootDocsPath_ / "NoCloud"},
        {"cache", cachesPath_},
        {"bundle", bundle ? bundle->bundlePath() : fs::path()},
        {"root", "/"},
    };
    auto requested = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    for (const char* nonSyncable : {"library-nosync", "documents-nosync"}) {
        // Keeps a "NoCloud" folder from being created here when its file system is not asked for.
        if (!requested(nonSyncable)) continue;
        // Both names of the loop are in the table, so the search finds an entry. The reference
        // points into available, which lives until the function returns.
        const auto& root = std::find_if(available.begin(), available.end(), [&](const auto& entry) {
                               return entry.first == nonSyncable;
                           })->second;
        std::error_code error;
        fs::create_directories(root, error);
        // Comes after the folder is created, because the mark is set on the folder at that path.
        setExcludedFromBackup(root.string(), true);
    }
    std::vector<std::string> registered;
    for (const auto& name : names) {
        // A repeated name is registered once: "cache,cache" adds a single file system. Unknown
        // names are not remembered, so each repetition of one is logged again.
        if (std::find(registered.begin(), registered.end(), name) != registered.end()) continue;
        const auto found =
            std::find_if(available.begin(), available.end(), [&](const auto& entry) { return entry.first == name; });
        if (found == available.end()) {
            log("Unrecognized extra filesystem identifier: {}", name);
            continue;
        }
        registerFilesystem(std::make_shared<PLDLocalFilesystem>(name, found->second.string()));
        registered.push_back(name);
    }
}

// Sets the transformer before adding the file system to the registry, so that whoever finds it
// there finds it complete. The pointer is moved into the registry and must not be used afterwards.
void PLDFile::registerFilesystem(std::shared_ptr<PLDFileSystem> fileSystem) {
    auto delegate = commandDelegate();
    if (delegate && delegate->urlTransformer()) {
        // The delegate's transformer may change; fetch it at each use, on
        // whatever thread the file system runs.
        fileSystem->setUrlTransformer([weak = std::weak_ptr(delegate)](const URL& url) {
            auto commands = weak.lock();
            auto transformer = commands ? commands->urlTransformer() : nullptr;
            if (!transformer) return url;
            return URL::parse(transformer(url.absoluteString())).value_or(url);
        });
    }
    fileSystems_->add(std::move(fileSystem));
}

// Mapping URLs and paths.

std::shared_ptr<PLDFileSystem> PLDFile::fileSystemByName(const std::string& name) const {
    return fileSystems_->byName(name);
}

std::shared_ptr<PLDFileSystem> PLDFile::filesystemForURL(const PLDFilesystemURL& url) const {
    return fileSystems_->forURL(url);
}

PLDFilesystemURL PLDFile::fileSystemURLforArg(const std::string& urlArg) const {
    if (urlArg.starts_with("file://")) {
        const auto url = URL::parse(urlArg);
        if (!url) return {};
        std::error_code error;
        // Resolves links and ".." parts, so "/a/x/../b" is matched as "/a/b" when x is a plain
        // folder. The weak form accepts a path whose last parts do not exist yet, as with a file
        // about to be created. On an error the path is matched as it came.
        const fs::path resolved = fs::weakly_canonical(url->path(), error);
        return fileSystemURLforLocalPath(error ? url->path() : resolved.string()).value_or(PLDFilesystemURL{});
    }
    return PLDFilesystemURL::fileSystemURLWithString(urlArg);
}

std::optional<PLDFilesystemURL> PLDFile::fileSystemURLforLocalPath(const std::string& localPath) const {
    return fileSystems_->urlForLocalPath(localPath);
}

std::optional<std::string> PLDFile::filesystemPathForURL(const PLDFilesystemURL& url) const {
    return fileSystems_->localPathForURL(url);
}

Json PLDFile::getDirectoryEntry(const std::string& localPath, bool isDirectory) const {
    return fileSystems_->entryForLocalPath(localPath, isDirectory);
}

// Helpers of the actions.

void PLDFile::send(const PLDPluginResult& result, const PLDInvokedUrlCommand& command) const {
    // The result is dropped when the delegate is gone, as there is nobody left to receive it.
    if (auto delegate = commandDelegate()) delegate->sendPluginResult(result, command.callbackId());
}

void PLDFile::runInBackground(std::function<void()> work) const {
    if (auto delegate = commandDelegate()) delegate->runInBackground(std::move(work));
}

// Runs changes to one file one after another in the order they were added, while changes to
// different files may overlap. The work runs later on a background thread, so it must own all it
// uses and send its own reply.
void PLDFile::changeInOrder(const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url,
                            std::function<void()> work) {
    auto delegate = commandDelegate();
    // Without a delegate nothing runs, and no lane may wait for it.
    if (!delegate) return;
    // The lane of a file is that of its real path: two file systems over one
    // folder ("persistent" and "documents", "root") and links reach the same file.
    std::string key = url.absoluteURL();
    // With a local path, the key is that path with links resolved. If "persistent" and "documents"
    // both stand on /docs, a.txt in either gives the key /docs/a.txt. An entry without a local
    // path keeps its URL as the key, and a path that cannot be resolved is used unresolved.
    if (const auto local = fileSystem->filesystemPathForURL(url)) {
        std::error_code error;
        const fs::path real = fs::weakly_canonical(*local, error);
        key = error ? *local : real.string();
    }
    // add() takes the work in either case. Only when it hands back a lane does one have to be
    // started here; starting another for the same key would let two changes run at once.
    if (auto lane = fileChanges_.add(key, std::move(work))) delegate->runInBackground(std::move(*lane));
}

// Common entry of the actions whose first argument is a URL. It either sends an error or calls
// work exactly once, before returning. That is why the callers' lambdas may capture the command by
// reference, whereas anything they pass on to the background must be captured by value.
void PLDFile::withFileSystem(const PLDInvokedUrlCommand& command, const FileSystemWork& work) {
    const PLDFilesystemURL url = fileSystemURLforArg(stringAt(command, 0));
    auto fileSystem = filesystemForURL(url);
    if (!fileSystem) {
        // No file system owns the URL: as missing as an item can be.
        send(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, NOT_FOUND_ERR), command);
        return;
    }
    if (holdsNul(url)) {
        send(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, ENCODING_ERR), command);
        return;
    }
    work(fileSystem, url);
}

// Actions.

void PLDFile::requestFileSystem(const PLDInvokedUrlCommand& command) {
    // The type is a position in the list of registered file systems. An absent or non-numeric
    // argument reads as 0 and so selects the first one.
    const auto type = integerAt<std::int64_t>(command, 0);
    // A negative size stands for a huge one, as its bits read unsigned.
    const auto size = static_cast<std::uint64_t>(integerAt<std::int64_t>(command, 1));
    const auto fileSystems = fileSystems_->all();
    // The sign is tested first; cast to unsigned, a negative type would be a huge number and its
    // meaning lost. With three file systems, types 0 to 2 are valid.
    if (type < 0 || static_cast<std::uint64_t>(type) >= fileSystems.size()) {
        log("No filesystem of type requested");
        send(fileErrorResult(PLDCommandStatus_ERROR, NOT_FOUND_ERR), command);
        return;
    }
    // Measured on the volume of the documents folder, whichever file system was asked for. If the
    // space cannot be determined, the request is let through.
    const auto free = checkFreeDiskSpace(rootDocsPath_);
    if (free && *free < size) {
        send(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, QUOTA_EXCEEDED_ERR), command);
        return;
    }
    const auto& fileSystem = fileSystems[static_cast<std::size_t>(type)];
    send(ok({{"name", fileSystem->name()}, {"root", fileSystem->makeEntryForPath("/", true)}}), command);
}

void PLDFile::requestAllFileSystems(const PLDInvokedUrlCommand& command) {
    Json roots = Json::array();
    for (const auto& fileSystem : fileSystems_->all()) roots.push_back(fileSystem->makeEntryForPath("/", true));
    send(PLDPluginResult::resultWithStatusMessageAsArray(PLDCommandStatus_OK, std::move(roots)), command);
}

void PLDFile::requestAllPaths(const PLDInvokedUrlCommand& command) {
    const fs::path& library = libraryPath_;
    std::error_code error;
    // The folders are created before the reply is built, because directoryURL() adds the trailing
    // "/" only to a directory that exists.
    fs::create_directories(library / "Cloud", error);
    fs::create_directories(library / "NoCloud", error);
    setExcludedFromBackup((library / "NoCloud").string(), true);
    const auto bundle = PLDBundle::mainBundle();
    send(ok({
             {"applicationDirectory", directoryURL(bundle ? bundle->bundlePath() : fs::path("/"))},
             {"applicationStorageDirectory", directoryURL(library.parent_path())},
             {"dataDirectory", directoryURL(library / "NoCloud")},
             {"syncedDataDirectory", directoryURL(library / "Cloud")},
             {"documentsDirectory", directoryURL(rootDocsPath_)},
             {"cacheDirectory", directoryURL(cachesPath_)},
             {"tempDirectory", directoryURL(appTempPath_)},
         }),
         command);
}

void PLDFile::resolveLocalFileSystemURI(const PLDInvokedUrlCommand& command) {
    // Normalizes the escapes before the URL is interpreted, which withFileSystem() does not do.
    // This action also reports an unresolvable URL differently: ENCODING_ERR with the plain ERROR
    // status, not NOT_FOUND_ERR with IO_EXCEPTION.
    const auto encoded = encodePath(stringAt(command, 0));
    const PLDFilesystemURL url = encoded ? fileSystemURLforArg(*encoded) : PLDFilesystemURL{};
    auto fileSystem = filesystemForURL(url);
    if (!fileSystem || holdsNul(url)) {
        send(fileErrorResult(PLDCommandStatus_ERROR, ENCODING_ERR), command);
        return;
    }
    send(fileSystem->entryForLocalURI(url), command);
}

// Shares getFile() by setting the "getDir" option, which tells the file system that a directory is
// wanted. Other options from the caller are kept; a "getDir" already there is overwritten.
void PLDFile::getDirectory(const PLDInvokedUrlCommand& command) {
    Json arguments = command.arguments();
    Json options = command.argumentAtIndex(2, Json::object(), PLDArgumentKind::Dictionary);
    options["getDir"] = 1;
    if (arguments.size() < 3) {
        arguments.push_back(std::move(options));
    } else {
        arguments[2] = std::move(options);
    }
    // The received command is const, so a new one is made with the changed arguments. It keeps the
    // callback id, so the answer sent by getFile() reaches the original caller.
    auto withOptions = PLDInvokedUrlCommand::withArguments(std::move(arguments), command.callbackId(),
                                                           command.className(), command.methodName());
    if (withOptions) getFile(*withOptions);
}

void PLDFile::getFile(const PLDInvokedUrlCommand& command) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        const std::string path = stringAt(command, 1);
        // Missing options, or options that are not a dictionary, become an empty object, so the
        // file system is handed an object either way.
        const Json options = command.argumentAtIndex(2, Json::object(), PLDArgumentKind::Dictionary);
        send(fileSystem->getFileForURL(url, path, options), command);
    });
}

void PLDFile::getParent(const PLDInvokedUrlCommand& command) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        send(fileSystem->getParentForURL(url), command);
    });
}

void PLDFile::setMetadata(const PLDInvokedUrlCommand& command) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        send(fileSystem->setMetadataForURL(url, command.argumentAtIndex(1, Json::object(), PLDArgumentKind::Dictionary)),
             command);
    });
}

void PLDFile::remove(const PLDInvokedUrlCommand& command) { removeUnlessRoot(command, false); }

void PLDFile::removeRecursively(const PLDInvokedUrlCommand& command) { removeUnlessRoot(command, true); }

// An empty full path stands for the root of a file system and is refused before the file system is
// asked, for plain and recursive removal alike.
void PLDFile::removeUnlessRoot(const PLDInvokedUrlCommand& command, bool recursively) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        if (url.fullPath && url.fullPath->empty()) {
            send(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, NO_MODIFICATION_ALLOWED_ERR), command);
        } else {
            send(recursively ? fileSystem->recursiveRemoveFileAtURL(url) : fileSystem->removeFileAtURL(url), command);
        }
    });
}

void PLDFile::copyTo(const PLDInvokedUrlCommand& command) { doCopyMove(command, true); }

void PLDFile::moveTo(const PLDInvokedUrlCommand& command) { doCopyMove(command, false); }

// Checks all arguments on the calling thread and leaves only the copying to the background.
// Missing arguments and unowned URLs give NOT_FOUND_ERR, an unusable name gives ENCODING_ERR.
void PLDFile::doCopyMove(const PLDInvokedUrlCommand& command, bool isCopy) {
    const auto sourceArgument = command.argumentAtIndex(0);
    const auto destinationArgument = command.argumentAtIndex(1);
    if (!sourceArgument || !destinationArgument || !sourceArgument->is_string() || !destinationArgument->is_string()) {
        send(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, NOT_FOUND_ERR), command);
        return;
    }
    const PLDFilesystemURL source = fileSystemURLforArg(sourceArgument->get<std::string>());
    const PLDFilesystemURL destination = fileSystemURLforArg(destinationArgument->get<std::string>());
    auto sourceFileSystem = filesystemForURL(source);
    auto destinationFileSystem = filesystemForURL(destination);
    if (!sourceFileSystem || !destinationFileSystem) {
        send(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, NOT_FOUND_ERR), command);
        return;
    }
    std::string newName;
    if (command.arguments().size() >= 3) {
        const auto name = command.argumentAtIndex(2);
        // ":" marks a third argument that is present but not a string, such as null. It is caught
        // by the test for ':' below and so ends in ENCODING_ERR, instead of silently falling back
        // to the source's name.
        newName = name && name->is_string() ? name->get<std::string>() : ":";
    } else if (source.url) {
        // The URL's own path: a query is not part of the name.
        newName = lastPathComponent(source.url->path());
    }
    if (newName.find(':') != std::string::npos || holdsNul(newName) || holdsNul(source) || holdsNul(destination)) {
        send(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, ENCODING_ERR), command);
        return;
    }
    // The command is only borrowed by this method, so the job owns what it needs. Holding both
    // file systems by shared_ptr keeps them alive during the call, even if the registry is cleared
    // meanwhile.
    runInBackground([reply = resultSender(command), source, destination, newName, isCopy, sourceFileSystem,
                     destinationFileSystem] {
        // The destination does the work and receives the source as a parameter, so a file system
        // that accepts no new items can refuse here.
        destinationFileSystem->copyFileToURL(destination, newName, *sourceFileSystem, source, isCopy, reply);
    });
}

void PLDFile::getFileMetadata(const PLDInvokedUrlCommand& command) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        // Answers through a callback, since a file system may reply from another thread, as the
        // photo library does.
        fileSystem->getFileMetadataForURL(url, resultSender(command));
    });
}

void PLDFile::readEntries(const PLDInvokedUrlCommand& command) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        send(fileSystem->readEntriesAtURL(url), command);
    });
}

void PLDFile::readAsText(const PLDInvokedUrlCommand& command) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        // The encoding takes argument 1, which moves the range to arguments 2 and 3; the other
        // reads have the range at 1 and 2. Letter case is ignored, and an absent encoding reads as
        // "" and is refused.
        if (lowercased(stringAt(command, 1)) != "utf-8") {
            log("Only UTF-8 encodings are currently supported by readAsText");
            send(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, ENCODING_ERR), command);
            return;
        }
        readInBackground(command, fileSystem, url, 2, ReadShape::Text);
    });
}

void PLDFile::readAsDataURL(const PLDInvokedUrlCommand& command) { readFile(command, ReadShape::DataURL); }

void PLDFile::readAsArrayBuffer(const PLDInvokedUrlCommand& command) { readFile(command, ReadShape::ArrayBuffer); }

void PLDFile::readAsBinaryString(const PLDInvokedUrlCommand& command) { readFile(command, ReadShape::BinaryString); }

void PLDFile::readFile(const PLDInvokedUrlCommand& command, ReadShape shape) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        readInBackground(command, fileSystem, url, 1, shape);
    });
}

// Common end of the four read actions. startIndex is the position of the range's start, with its
// end in the next argument; the shape only decides how the bytes are packed into the reply.
void PLDFile::readInBackground(const PLDInvokedUrlCommand& command, const std::shared_ptr<PLDFileSystem>& fileSystem,
                               const PLDFilesystemURL& url, std::size_t startIndex, ReadShape shape) {
    const auto start = integerAt<std::int64_t>(command, startIndex);
    const auto end = integerAt<std::int64_t>(command, startIndex + 1);
    // The range has been read out above, so the job does not touch the command. The inner callback
    // may run after this job has returned, so it captures just the reply and the shape, both by
    // value.
    runInBackground([reply = resultSender(command), url, start, end, shape, fileSystem] {
        fileSystem->readFileAtURL(url, start, end, [reply, shape](std::optional<Bytes> data, std::string mimeType,
                                                                  int errorCode) {
            if (!data) {
                reply(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, errorCode));
                return;
            }
            // A view into data, not a copy: it must not be used once the ArrayBuffer case has
            // moved the bytes away.
            const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
            switch (shape) {
                case ReadShape::Text:
                    // The bytes read are checked as a whole, so a range that cuts through a
                    // character fails too: reading only the first byte of "é" (0xC3 0xA9) gives
                    // ENCODING_ERR.
                    reply(isValidUtf8(text) ? PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK,
                                                                                         std::string(text))
                                            : fileErrorResult(PLDCommandStatus_IO_EXCEPTION, ENCODING_ERR));
                    return;
                case ReadShape::DataURL:
                    // For the three bytes "Man" of type text/plain the reply is
                    // "data:text/plain;base64,TWFu".
                    reply(PLDPluginResult::resultWithStatusMessageAsString(
                        PLDCommandStatus_OK, "data:" + mimeType + ";base64," + base64Encode(*data)));
                    return;
                case ReadShape::ArrayBuffer:
                    // Moves the bytes into the result to spare a copy of a possibly large file.
                    // The cast picks out the plain vector inside Bytes.
                    reply(PLDPluginResult::resultWithStatusMessageAsArrayBuffer(
                        PLDCommandStatus_OK, std::move(static_cast<std::vector<std::uint8_t>&>(*data))));
                    return;
                case ReadShape::BinaryString:
                    reply(PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK, latin1AsUtf8(*data)));
                    return;
            }
        });
    });
}

void PLDFile::truncate(const PLDInvokedUrlCommand& command) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        // In the file's lane, so that it cuts what the writes sent before it wrote.
        changeInOrder(fileSystem, url,
                      [reply = resultSender(command), url, fileSystem, length = integerAt<std::uint64_t>(command, 1)] {
                          reply(fileSystem->truncateFileAtURL(url, length));
                      });
    });
}

void PLDFile::write(const PLDInvokedUrlCommand& command) {
    withFileSystem(command, [&](const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url) {
        // The command is captured by value, since the job runs after this method has returned and
        // the pointers set below lead into its arguments.
        changeInOrder(fileSystem, url, [reply = resultSender(command), command, url, fileSystem] {
            // The data is used where it lies in the command: a chunk may be large.
            const Json& arguments = command.arguments();
            const Json* data = arguments.size() > 1 ? &arguments[1] : nullptr;
            // Declared outside the branch because bytes may point to it until the write at the
            // end.
            Bytes text;
            const Bytes* bytes = nullptr;
            if (data && data->is_string()) {
                // Text is written as UTF-8. toValidUtf8() is applied first, so a string with
                // broken sequences does not put invalid UTF-8 into the file.
                const std::string utf8 = toValidUtf8(data->get_ref<const std::string&>());
                text = Bytes(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
                bytes = &text;
            } else if (data && data->is_binary()) {
                bytes = &data->get_binary();
            } else {
                reply(PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR, "Invalid parameter type"));
                return;
            }
            // The position is argument 2; absent or negative, it becomes 0, the start of the file.
            reply(fileSystem->writeToFileAtURLFromPosition(url, *bytes, integerAt<std::uint64_t>(command, 2)));
        });
    });
}

// Takes a plain path, not a URL, and bypasses the registered file systems. A directory at that
// path also gives 1, and a path that cannot be examined gives 0.
void PLDFile::testFileExists(const PLDInvokedUrlCommand& command) {
    std::error_code error;
    const bool exists = fs::exists(stringAt(command, 0), error);
    send(PLDPluginResult::resultWithStatusMessageAsInt(PLDCommandStatus_OK, exists ? 1 : 0), command);
}

void PLDFile::testDirectoryExists(const PLDInvokedUrlCommand& command) {
    std::error_code error;
    // Follows links, so a link to a directory counts as one; a file or a missing path gives 0.
    const bool exists = fs::is_directory(stringAt(command, 0), error);
    send(PLDPluginResult::resultWithStatusMessageAsInt(PLDCommandStatus_OK, exists ? 1 : 0), command);
}

// Sends the number of bytes as decimal text. "0" can mean a full volume as well as one whose space
// could not be determined.
void PLDFile::getFreeDiskSpace(const PLDInvokedUrlCommand& command) {
    send(PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK,
                                                          std::to_string(checkFreeDiskSpace(rootDocsPath_).value_or(0))),
         command);
}

void PLDFile::_getLocalFilesystemPath(const PLDInvokedUrlCommand& command) {
    const auto path = filesystemPathForURL(fileSystemURLforArg(stringAt(command, 0)));
    send(path ? PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK, *path)
              : PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR, "Cannot resolve URL to a file"),
         command);
}

}  // namespace pallad

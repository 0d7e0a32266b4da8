#include "PLDLocalFilesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "LocalFileIO.h"
#include "base/Files.h"
#include "base/MimeTypes.h"
#include "base/Log.h"
#include "base/Utf8.h"

namespace pallad {
namespace fs = std::filesystem;

namespace {

constexpr const char* kExcludedFromBackupAttribute = "user.pallad.exclude-from-backup";
constexpr const char* kBackupMetadataKey = "com.apple.MobileBackup";
constexpr const char* kUnknownMimeType = "application/octet-stream";

PLDPluginResult ioError(int code) { return fileErrorResult(PLDCommandStatus_IO_EXCEPTION, code); }

PLDPluginResult okEntry(Json entry) {
    return PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, std::move(entry));
}

PLDPluginResult okCount(std::uint64_t count) {
    const auto clamped = std::min<std::uint64_t>(count, std::numeric_limits<std::int32_t>::max());
    return PLDPluginResult::resultWithStatusMessageAsInt(PLDCommandStatus_OK, static_cast<std::int32_t>(clamped));
}

std::error_code lastError() { return {errno, std::generic_category()}; }

bool isPermissionError(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::read_only_file_system;
}

// Whether `path` is `directory` or lies under it.
bool isSameOrInside(std::string_view path, std::string_view directory) {
    if (directory == "/") return path.starts_with('/');
    return path.starts_with(directory) && (path.size() == directory.size() || path[directory.size()] == '/');
}

std::string childPath(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// A trailing "/" does not count; the last component of "/" is "/".

// Takes ".." segments away with the segment before them (never above the
// top), drops empty segments and, unless `keepDots`, "." segments; a
// leading "/" stays.
std::string resolveSegments(std::string_view path, bool keepDots) {
    std::vector<std::string_view> segments;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && (keepDots || segment != ".")) {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string resolved = path.starts_with('/') ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) resolved += '/';
        resolved += segments[i];
    }
    return resolved;
}

// A path as the system reads it. normalizePath keeps "." segments, and
// "/." must be recognised as the root.
std::string systemNormalized(std::string_view path) { return resolveSegments(path, false); }

// A full path as the file system reads it: up to its query, beginning with
// "/" ("/" for the root). The system ends a path at its first NUL, so the
// path is cut there before it is checked.
std::string insidePath(const std::string& fullPath) {
    return systemNormalized("/" + PLDLocalFilesystem::stripQueryParametersFromPath(fullPath.c_str()));
}

// A name for a new item in a directory: one plain path component.
bool isPlainName(const std::string& name) {
    const std::string_view separators("/\0", 2);
    return !name.empty() && name != "." && name != ".." && name.find_first_of(separators) == std::string::npos;
}

struct Kind {
    bool exists = false;
    bool isDirectory = false;
};

// What is at a path, symbolic links followed.
Kind kindAt(const std::string& path) {
    std::error_code ignored;
    const auto status = fs::status(path, ignored);
    return {fs::exists(status), fs::is_directory(status)};
}

// A boolean, or a number taken as true when nonzero; nothing for any other
// value.
std::optional<bool> truthValue(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return std::nullopt;
}

bool flag(const Json& options, const char* key) {
    if (!options.is_object() || !options.contains(key)) return false;
    return truthValue(options[key]).value_or(false);
}

std::error_code createItem(const std::string& path, bool directory, bool exclusive) {
    if (directory) return ::mkdir(path.c_str(), 0777) == 0 ? std::error_code() : lastError();
    // O_EXCL: a file made meanwhile by someone else is never taken over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : 0), 0666);
    if (fd < 0) return lastError();
    ::close(fd);
    return {};
}

std::string_view asText(const Bytes& data) { return {reinterpret_cast<const char*>(data.data()), data.size()}; }

// A failed write is a write failure, unless what it was to write is no file.
PLDPluginResult writeResult(const std::error_code& error, const Bytes& data) {
    if (!error) return okCount(data.size());
    const int code = isSpecialFileError(error) ? TYPE_MISMATCH_ERR : INVALID_MODIFICATION_ERR;
    return fileErrorResult(PLDCommandStatus_ERROR, code);
}

// The file error of a failed copy or move; `reading` when it came while the
// source was read.
int transferErrorCode(const std::error_code& error, bool reading) {
    if (error == std::errc::no_space_on_device || error == std::error_code(EDQUOT, std::generic_category()))
        return QUOTA_EXCEEDED_ERR;
    if (isSpecialFileError(error)) return TYPE_MISMATCH_ERR;
    if (reading && (error == std::errc::io_error || error == std::errc::file_too_large ||
                    error == std::errc::permission_denied))
        return NOT_READABLE_ERR;
    if (!reading && isPermissionError(error)) return NO_MODIFICATION_ALLOWED_ERR;
    return INVALID_MODIFICATION_ERR;
}

// Makes a new, empty file or directory from a "...XXXXXX" pattern, which
// becomes its path.
bool makeTemporary(std::string& pattern, bool directory) {
    if (directory) return ::mkdtemp(pattern.data()) != nullptr;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<CopyFailure> copyItem(const std::string& source, const std::string& target, bool isDirectory) {
    if (!isDirectory) return copyFileContent(source, target);
    if (auto failure = copyDirectoryContent(source, target)) return failure;
    // The target was made empty beforehand, with private permissions.
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) return CopyFailure{lastError(), true};
    if (::chmod(target.c_str(), info.st_mode & 07777) != 0) return CopyFailure{lastError(), false};
    return std::nullopt;
}

// Copies into a temporary sibling of `target` that is then renamed into
// place (replacing a file or an empty directory), so a failed copy leaves
// nothing at `target`. Answers the file error of a failure.
std::optional<int> copyIntoPlace(const std::string& source, const std::string& target, bool isDirectory) {
    const fs::path targetPath(target);
    std::string temporary = (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    if (!makeTemporary(temporary, isDirectory)) return transferErrorCode(lastError(), false);

    std::optional<int> failure;
    if (const auto copyFailure = copyItem(source, temporary, isDirectory))
        failure = transferErrorCode(copyFailure->error, copyFailure->reading);
    else if (::rename(temporary.c_str(), target.c_str()) != 0) failure = transferErrorCode(lastError(), false);
    std::error_code ignored;
    if (failure) fs::remove_all(temporary, ignored);
    return failure;
}

std::optional<int> moveIntoPlace(const std::string& source, const std::string& target, bool isDirectory) {
    if (::rename(source.c_str(), target.c_str()) == 0) return std::nullopt;
    if (errno != EXDEV) return transferErrorCode(lastError(), false);
    // Another device: copy, then take the source away.
    if (auto failure = copyIntoPlace(source, target, isDirectory)) return failure;
    std::error_code error;
    fs::remove_all(source, error);
    if (error) return transferErrorCode(error, false);
    return std::nullopt;
}

}  // namespace

bool setExcludedFromBackup(const std::string& path, bool excluded) {
    if (excluded) return ::setxattr(path.c_str(), kExcludedFromBackupAttribute, "1", 1, 0) == 0;
    return ::removexattr(path.c_str(), kExcludedFromBackupAttribute) == 0 || errno == ENODATA;
}

PLDLocalFilesystem::PLDLocalFilesystem(std::string name, std::string root)
    : PLDFileSystem(std::move(name)), fsRoot_(systemNormalized(root)) {}

// Path mapping

std::string PLDLocalFilesystem::stripQueryParametersFromPath(std::string_view path) {
    return std::string(path.substr(0, path.find('?')));
}

std::string PLDLocalFilesystem::normalizePath(std::string_view path) { return resolveSegments(path, true); }

std::string PLDLocalFilesystem::filesystemPathForFullPath(const std::string& fullPath) const {
    const std::string inside = insidePath(fullPath);
    if (inside == "/") return fsRoot_;
    return fsRoot_ == "/" ? inside : fsRoot_ + inside;
}

std::optional<std::string> PLDLocalFilesystem::fullPathForFileSystemPath(const std::string& localPath) const {
    const std::string path = systemNormalized(localPath);
    if (!isSameOrInside(path, fsRoot_)) return std::nullopt;
    if (path == fsRoot_) return std::string();
    return fsRoot_ == "/" ? path : path.substr(fsRoot_.size());
}

std::optional<std::string> PLDLocalFilesystem::filesystemPathForURL(const PLDFilesystemURL& url) {
    // A full path holding a NUL names no item: the system would read a
    // shorter one.
    if (!url.fullPath || !isWholeSystemPath(*url.fullPath) || leadsThroughALossyName(insidePath(*url.fullPath))) {
        return std::nullopt;
    }
    return filesystemPathForFullPath(*url.fullPath);
}

bool PLDLocalFilesystem::leadsThroughALossyName(const std::string& inside) const {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    if (inside.find(kReplacement) == std::string::npos) return false;
    std::string directory = fsRoot_;
    for (std::size_t start = 1; start < inside.size();) {
        const std::size_t end = std::min(inside.find('/', start), inside.size());
        const std::string segment = inside.substr(start, end - start);
        if (segment.find(kReplacement) != std::string::npos) {
            std::error_code error;
            for (fs::directory_iterator it(directory, error), last; !error && it != last; it.increment(error)) {
                const std::string name = it->path().filename().string();
                if (!isValidUtf8(name) && toValidUtf8(name) == segment) return true;
            }
        }
        directory = childPath(directory, segment);
        start = end + 1;
    }
    return false;
}

PLDFilesystemURL PLDLocalFilesystem::URLforFullPath(const std::string& fullPath) const {
    // "?" stays: a full path carries its query.
    const std::string encoded = URL::percentEncodeFragment(fullPath);
    const PLDFilesystemURL parts{std::nullopt, name(), encoded.starts_with('/') ? encoded : "/" + encoded};
    return PLDFilesystemURL::fileSystemURLWithString(parts.absoluteURL());
}

std::optional<PLDFilesystemURL> PLDLocalFilesystem::URLforFilesystemPath(const std::string& localPath) {
    const auto fullPath = fullPathForFileSystemPath(localPath);
    if (!fullPath) return std::nullopt;
    return URLforFullPath(*fullPath);
}

bool PLDLocalFilesystem::canCopyMoveSrc(const std::string& source, const std::string& destination) {
    return !isSameOrInside(destination, source);
}

// Entries and MIME types

Json PLDLocalFilesystem::makeEntryForPath(const std::string& fullPath, bool isDirectory) {
    return entryRecord(fullPath, lastPathComponent(stripQueryParametersFromPath(fullPath)), isDirectory,
                       nativeURLForFullPath(fullPath));
}

std::string PLDLocalFilesystem::nativeURLForFullPath(const std::string& fullPath) const {
    const std::string local = filesystemPathForFullPath(fullPath);
    const bool namesDirectory = kindAt(local).isDirectory && !local.ends_with('/');
    return URL::fileURL(namesDirectory ? local + "/" : local).absoluteString();
}

Json PLDLocalFilesystem::makeEntryForLocalURL(const PLDFilesystemURL& url) {
    const auto local = filesystemPathForURL(url);
    const Kind found = local ? kindAt(*local) : Kind{};
    if (!found.exists) return nullptr;
    return makeEntryForPath(*url.fullPath, found.isDirectory);
}

PLDPluginResult PLDLocalFilesystem::entryForLocalURI(const PLDFilesystemURL& url) {
    Json entry = makeEntryForLocalURL(url);
    if (entry.is_null()) return ioError(NOT_FOUND_ERR);
    return okEntry(std::move(entry));
}

std::optional<std::string> PLDLocalFilesystem::getMimeTypeFromPath(std::string_view path) {
    const std::string extension = pathExtension(path);
    if (auto type = mimeTypeForExtension(extension)) return type;
    static const std::pair<const char*, const char*> kLooseMatches[] = {
        {"wav", "audio/wav"}, {"css", "text/css"}, {"m4a", "audio/mp4"}};
    for (const auto& [part, type] : kLooseMatches)
        if (extension.find(part) != std::string::npos) return type;
    return std::nullopt;
}

std::optional<std::string> PLDLocalFilesystem::mimeTypeForFileAtPath(const std::string& localPath) const {
    if (!kindAt(localPath).exists) return std::nullopt;
    return getMimeTypeFromPath(localPath).value_or(kUnknownMimeType);
}

// Operations

PLDPluginResult PLDLocalFilesystem::getFileForURL(const PLDFilesystemURL& url, const std::string& requestedPath,
                                                  const Json& options) {
    const bool create = flag(options, "create");
    const bool exclusive = flag(options, "exclusive");
    const bool getDir = flag(options, "getDir");
    // The system ends a path at a NUL, so a name holding one is refused
    // rather than cut short.
    if (requestedPath.find_first_of(std::string_view(":\0", 2)) != std::string::npos) return ioError(ENCODING_ERR);
    if (!url.fullPath) return ioError(NOT_FOUND_ERR);

    const std::string fullPath = normalizePath(*url.fullPath + "/" + requestedPath);
    if (leadsThroughALossyName(insidePath(fullPath))) return ioError(NOT_FOUND_ERR);
    const std::string localPath = filesystemPathForFullPath(fullPath);
    const Kind found = kindAt(localPath);
    if (found.exists && create && exclusive) return ioError(PATH_EXISTS_ERR);
    if (found.exists && !create && found.isDirectory != getDir) return ioError(TYPE_MISMATCH_ERR);
    if (!found.exists && !create) return ioError(NOT_FOUND_ERR);
    if (!found.exists) {
        if (const auto error = createItem(localPath, getDir, exclusive)) {
            log("error creating directory: {}", error.message());
            return ioError(ABORT_ERR);
        }
    }
    return okEntry(makeEntryForPath(fullPath, getDir));
}

PLDPluginResult PLDLocalFilesystem::getParentForURL(const PLDFilesystemURL& url) {
    if (!url.fullPath) return ioError(NOT_FOUND_ERR);
    // The parent of a top-level item (and of the root) is the root, whose
    // full path is "".
    const std::string path = insidePath(*url.fullPath);
    const std::string parent = path.substr(0, path.rfind('/'));
    const Kind found = kindAt(filesystemPathForFullPath(parent));
    if (!found.exists) return ioError(NOT_FOUND_ERR);
    return okEntry(makeEntryForPath(parent, found.isDirectory));
}

void PLDLocalFilesystem::getFileMetadataForURL(const PLDFilesystemURL& url, PLDResultCallback callback) {
    const auto local = filesystemPathForURL(url);
    struct stat info {};
    if (!local || ::stat(local->c_str(), &info) != 0) {
        const std::error_code error = local ? lastError() : std::make_error_code(std::errc::no_such_file_or_directory);
        log("error getting metadata: {}", error.message());
        const bool missing = error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
        callback(fileErrorResult(PLDCommandStatus_ERROR, missing ? NOT_FOUND_ERR : ABORT_ERR));
        return;
    }
    const double modified = static_cast<double>(info.st_mtim.tv_sec) * 1000.0 +
                            static_cast<double>(info.st_mtim.tv_nsec) / 1e6;
    callback(okEntry({{"fullPath", toValidUtf8(*url.fullPath)},
                      {"type", mimeTypeForFileAtPath(*local).value_or(kUnknownMimeType)},
                      {"name", toValidUtf8(lastPathComponent(*local))},
                      {"size", S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0},
                      {"lastModifiedDate", modified}}));
}

PLDPluginResult PLDLocalFilesystem::setMetadataForURL(const PLDFilesystemURL& url, const Json& metadata) {
    const auto local = filesystemPathForURL(url);
    const auto excluded = metadata.is_object() && metadata.contains(kBackupMetadataKey)
                              ? truthValue(metadata[kBackupMetadataKey])
                              : std::nullopt;
    if (local && excluded && setExcludedFromBackup(*local, *excluded))
        return PLDPluginResult::resultWithStatus(PLDCommandStatus_OK);
    return PLDPluginResult::resultWithStatus(PLDCommandStatus_ERROR);
}

void PLDLocalFilesystem::readFileAtURL(const PLDFilesystemURL& url, std::int64_t start, std::int64_t end,
                                       PLDReadCallback callback) {
    const auto local = filesystemPathForURL(url);
    const std::string mimeType = (local ? getMimeTypeFromPath(*local) : std::nullopt).value_or("*/*");
    // A negative start reads from the beginning, still end minus start
    // bytes; nothing as the length reads to the end of the file.
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    std::optional<std::uint64_t> length;
    if (end >= 0 && end >= start) length = static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start);
    std::optional<Bytes> data;
    std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (local) data = readFileRange(*local, static_cast<std::uint64_t>(from), length, error);
    // Missing or unreadable (a directory too) is "not found"; a named pipe or
    // a device is not a file to read.
    const int code = data ? 0 : isSpecialFileError(error) ? TYPE_MISMATCH_ERR : NOT_FOUND_ERR;
    callback(std::move(data), mimeType, code);
}

PLDPluginResult PLDLocalFilesystem::writeToFileAtURL(const PLDFilesystemURL& url, const Bytes& data, bool append) {
    const auto local = filesystemPathForURL(url);
    if (!local) return fileErrorResult(PLDCommandStatus_ERROR, NOT_FOUND_ERR);
    if (data.empty()) return okCount(0);
    return writeResult(writeFileAt(*local, data, append ? std::nullopt : std::optional<std::uint64_t>(0)), data);
}

PLDPluginResult PLDLocalFilesystem::writeToFileAtURLFromPosition(const PLDFilesystemURL& url, const Bytes& data,
                                                                 std::uint64_t position) {
    // No data: the file is cut at the position, and a missing one stays missing.
    if (data.empty()) {
        truncateFileAtURL(url, position);
        return okCount(0);
    }
    const auto local = filesystemPathForURL(url);
    if (!local) return fileErrorResult(PLDCommandStatus_ERROR, NOT_FOUND_ERR);
    return writeResult(writeFileAt(*local, data, position), data);
}

PLDPluginResult PLDLocalFilesystem::truncateFileAtURL(const PLDFilesystemURL& url, std::uint64_t atPosition) {
    // truncate(2) never creates the file; a longer length pads with zeros.
    const auto local = filesystemPathForURL(url);
    std::error_code error;
    // A file already of that size is left alone: writes in chunks truncate
    // at their own end, and truncate(2) is slow even when it changes nothing.
    if (local && fs::file_size(*local, error) != atPosition) {
        error.clear();
        fs::resize_file(*local, atPosition, error);
    }
    return okCount(local && !error ? atPosition : 0);
}

PLDPluginResult PLDLocalFilesystem::readEntriesAtURL(const PLDFilesystemURL& url) {
    const auto local = filesystemPathForURL(url);
    if (!local) return ioError(NOT_FOUND_ERR);
    const std::string directory = insidePath(*url.fullPath);
    Json entries = Json::array();
    std::error_code error;
    for (fs::directory_iterator it(*local, error), end; !error && it != end; it.increment(error)) {
        const std::string fullPath = childPath(directory, it->path().filename().string());
        entries.push_back(makeEntryForPath(fullPath, kindAt(filesystemPathForFullPath(fullPath)).isDirectory));
    }
    if (error) return ioError(NOT_FOUND_ERR);
    return PLDPluginResult::resultWithStatusMessageAsArray(PLDCommandStatus_OK, std::move(entries));
}

PLDPluginResult PLDLocalFilesystem::removeFileAtURL(const PLDFilesystemURL& url) {
    const auto local = filesystemPathForURL(url);
    std::error_code error;
    const auto status = local ? fs::symlink_status(*local, error) : fs::file_status();
    if (!fs::exists(status)) return ioError(NOT_FOUND_ERR);
    if (fs::is_directory(status) && !fs::is_empty(*local, error)) return ioError(INVALID_MODIFICATION_ERR);
    return doRemove(*local);
}

PLDPluginResult PLDLocalFilesystem::recursiveRemoveFileAtURL(const PLDFilesystemURL& url) {
    const auto local = filesystemPathForURL(url);
    if (!local) return ioError(NOT_FOUND_ERR);
    return doRemove(*local);
}

PLDPluginResult PLDLocalFilesystem::doRemove(const std::string& localPath) const {
    // Whatever path led here, the root itself stays.
    if (localPath == fsRoot_) return ioError(NO_MODIFICATION_ALLOWED_ERR);
    std::error_code error;
    const auto status = fs::symlink_status(localPath, error);
    if (!error && !fs::exists(status)) error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!error) fs::remove_all(localPath, error);
    if (!error) return PLDPluginResult::resultWithStatus(PLDCommandStatus_OK);

    log("error removing filesystem entry at {}: {}", localPath, error.message());
    if (error == std::errc::invalid_argument) return fileErrorResult(PLDCommandStatus_ERROR, SYNTAX_ERR);
    if (error == std::errc::no_such_file_or_directory) return ioError(NOT_FOUND_ERR);
    return ioError(isPermissionError(error) ? NO_MODIFICATION_ALLOWED_ERR : ABORT_ERR);
}

void PLDLocalFilesystem::copyFileToURL(const PLDFilesystemURL& destination, const std::string& withName,
                                       PLDFileSystem& fromFileSystem, const PLDFilesystemURL& atURL, bool copy,
                                       PLDResultCallback callback) {
    const auto destinationPath = filesystemPathForURL(destination);
    if (!destinationPath || !kindAt(*destinationPath).exists) return callback(ioError(NOT_FOUND_ERR));
    // The new name is one component, so the copy lands in the destination.
    if (!isPlainName(withName)) return callback(ioError(INVALID_MODIFICATION_ERR));
    const std::string newFullPath = childPath(insidePath(*destination.fullPath), withName);
    const std::string newPath = filesystemPathForFullPath(newFullPath);

    auto* localSource = dynamic_cast<PLDLocalFilesystem*>(&fromFileSystem);
    if (!localSource) {
        // Only the bytes come over from another kind of file system.
        auto write = [this, newPath, newFullPath, callback](std::optional<Bytes> data, std::string, int code) {
            if (!data) return callback(ioError(code));
            if (writeFileAtomically(newPath, asText(*data))) return callback(ioError(ABORT_ERR));
            callback(okEntry(makeEntryForPath(newFullPath, false)));
        };
        fromFileSystem.readFileAtURL(atURL, 0, -1, std::move(write));
        return;
    }
    const auto sourcePath = localSource->filesystemPathForURL(atURL);
    if (!sourcePath || !kindAt(*sourcePath).exists) return callback(ioError(NOT_FOUND_ERR));
    // A file system's root stays where it is.
    if (!copy && *sourcePath == localSource->fsRoot()) return callback(ioError(NO_MODIFICATION_ALLOWED_ERR));
    callback(copyFromLocal(*sourcePath, newPath, newFullPath, copy));
}

PLDPluginResult PLDLocalFilesystem::copyFromLocal(const std::string& sourcePath, const std::string& newPath,
                                                  const std::string& newFullPath, bool copy) {
    const Kind source = kindAt(sourcePath);
    const Kind target = kindAt(newPath);
    if (newPath == sourcePath) return ioError(INVALID_MODIFICATION_ERR);
    if (source.isDirectory && target.exists && !target.isDirectory) return ioError(INVALID_MODIFICATION_ERR);
    if (source.isDirectory && !canCopyMoveSrc(sourcePath, newPath)) return ioError(INVALID_MODIFICATION_ERR);
    if (copy && target.exists) return ioError(PATH_EXISTS_ERR);
    if (!copy && !source.isDirectory && target.isDirectory) return ioError(INVALID_MODIFICATION_ERR);
    std::error_code ignored;
    if (!copy && target.isDirectory && !fs::is_empty(newPath, ignored)) return ioError(INVALID_MODIFICATION_ERR);

    // A move replaces a file or an empty directory in the one rename.
    const auto failure = copy ? copyIntoPlace(sourcePath, newPath, source.isDirectory)
                              : moveIntoPlace(sourcePath, newPath, source.isDirectory);
    if (failure) return ioError(*failure);
    return okEntry(makeEntryForPath(newFullPath, source.isDirectory));
}

}  // namespace pallad

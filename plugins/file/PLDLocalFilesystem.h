#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "PLDFileSystem.h"

namespace pallad {

// Marks a file or directory as left out of (or put back into) device
// backups. False when the mark cannot be written.
bool setExcludedFromBackup(const std::string& path, bool excluded);

// A file system over a directory of the device: full path "/a/b" is the
// local path "<root>/a/b". No full path reaches above the root; the file
// system named "root", rooted at "/", reaches everything.
class PLDLocalFilesystem : public PLDFileSystem {
public:
    PLDLocalFilesystem(std::string name, std::string root);

    const std::string& fsRoot() const { return fsRoot_; }

    PLDPluginResult entryForLocalURI(const PLDFilesystemURL& url) override;
    PLDPluginResult getFileForURL(const PLDFilesystemURL& url, const std::string& requestedPath,
                                  const Json& options) override;
    PLDPluginResult getParentForURL(const PLDFilesystemURL& url) override;
    PLDPluginResult setMetadataForURL(const PLDFilesystemURL& url, const Json& metadata) override;
    PLDPluginResult removeFileAtURL(const PLDFilesystemURL& url) override;
    PLDPluginResult recursiveRemoveFileAtURL(const PLDFilesystemURL& url) override;
    PLDPluginResult readEntriesAtURL(const PLDFilesystemURL& url) override;
    PLDPluginResult truncateFileAtURL(const PLDFilesystemURL& url, std::uint64_t atPosition) override;
    PLDPluginResult writeToFileAtURL(const PLDFilesystemURL& url, const Bytes& data, bool append) override;
    PLDPluginResult writeToFileAtURLFromPosition(const PLDFilesystemURL& url, const Bytes& data,
                                                 std::uint64_t position) override;
    void copyFileToURL(const PLDFilesystemURL& destination, const std::string& withName,
                       PLDFileSystem& fromFileSystem, const PLDFilesystemURL& atURL, bool copy,
                       PLDResultCallback callback) override;
    void readFileAtURL(const PLDFilesystemURL& url, std::int64_t start, std::int64_t end,
                       PLDReadCallback callback) override;
    void getFileMetadataForURL(const PLDFilesystemURL& url, PLDResultCallback callback) override;

    Json makeEntryForLocalURL(const PLDFilesystemURL& url) override;
    Json makeEntryForPath(const std::string& fullPath, bool isDirectory) override;

    std::optional<std::string> filesystemPathForURL(const PLDFilesystemURL& url) override;
    std::optional<PLDFilesystemURL> URLforFilesystemPath(const std::string& localPath) override;

    // The local path of a full path; its query is dropped and it is
    // normalised first, so the result always lies inside the root.
    std::string filesystemPathForFullPath(const std::string& fullPath) const;
    // The full path of a local path inside the root, or nothing.
    std::optional<std::string> fullPathForFileSystemPath(const std::string& localPath) const;
    PLDFilesystemURL URLforFullPath(const std::string& fullPath) const;
    // "application/octet-stream" when the extension is not known; nothing
    // when there is nothing at the path.
    std::optional<std::string> mimeTypeForFileAtPath(const std::string& localPath) const;

    // The text before the first "?".
    static std::string stripQueryParametersFromPath(std::string_view path);
    // ".." takes the segment before it away, never more than there is;
    // empty segments go; a leading "/" stays. "/a/b/../../c" is "/c".
    static std::string normalizePath(std::string_view path);
    static std::optional<std::string> getMimeTypeFromPath(std::string_view path);
    // Whether a directory may be copied or moved to `destination`: not onto
    // itself nor anywhere inside itself.
    static bool canCopyMoveSrc(const std::string& source, const std::string& destination);

private:
    PLDPluginResult doRemove(const std::string& localPath) const;
    PLDPluginResult copyFromLocal(const std::string& sourcePath, const std::string& newPath,
                                  const std::string& newFullPath, bool copy);
    std::string nativeURLForFullPath(const std::string& fullPath) const;
    // Whether a segment of `inside` (a path below the root) may be how an
    // entry showed a name that is not UTF-8, U+FFFD in place of its bad
    // bytes: that text leads to no file or to another one, never back to it,
    // so such a path is taken as missing.
    bool leadsThroughALossyName(const std::string& inside) const;

    std::string fsRoot_;
};

}  // namespace pallad

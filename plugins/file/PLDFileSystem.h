#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "PLDFilesystemURL.h"
#include "core/PLDPluginResult.h"
#include "base/Json.h"

namespace pallad {

// File error codes the page receives as the number message of an error.
enum PLDFileError : int {
    NOT_FOUND_ERR = 1,
    ABORT_ERR = 3,
    NOT_READABLE_ERR = 4,
    ENCODING_ERR = 5,
    NO_MODIFICATION_ALLOWED_ERR = 6,
    SYNTAX_ERR = 8,
    INVALID_MODIFICATION_ERR = 9,
    QUOTA_EXCEEDED_ERR = 10,
    TYPE_MISMATCH_ERR = 11,
    PATH_EXISTS_ERR = 12,
};

// Answers with the code alone as the number message.
inline PLDPluginResult fileErrorResult(PLDCommandStatus status, int code) {
    return PLDPluginResult::resultWithStatusMessageAsInt(status, code);
}

using PLDUrlTransform = std::function<URL(const URL&)>;

// The last component of a path: a trailing "/" is ignored, that of "/" is
// "/" and that of the empty path is empty.
std::string lastPathComponent(std::string_view path);
using PLDResultCallback = std::function<void(PLDPluginResult)>;
// The bytes (absent on failure), the MIME type and a file error code (0 when
// the read succeeded).
using PLDReadCallback = std::function<void(std::optional<Bytes> data, std::string mimeType, int errorCode)>;

// One named file system of the file plugin. Every failure is a result with a
// file error code; nothing throws. Operations may run on any thread.
class PLDFileSystem {
public:
    virtual ~PLDFileSystem() = default;

    virtual PLDPluginResult entryForLocalURI(const PLDFilesystemURL& url) = 0;
    // `options`: "create", "exclusive", "getDir" (numbers or booleans).
    virtual PLDPluginResult getFileForURL(const PLDFilesystemURL& url, const std::string& requestedPath,
                                          const Json& options) = 0;
    virtual PLDPluginResult getParentForURL(const PLDFilesystemURL& url) = 0;
    virtual PLDPluginResult setMetadataForURL(const PLDFilesystemURL& url, const Json& metadata) = 0;
    virtual PLDPluginResult removeFileAtURL(const PLDFilesystemURL& url) = 0;
    virtual PLDPluginResult recursiveRemoveFileAtURL(const PLDFilesystemURL& url) = 0;
    virtual PLDPluginResult readEntriesAtURL(const PLDFilesystemURL& url) = 0;
    virtual PLDPluginResult truncateFileAtURL(const PLDFilesystemURL& url, std::uint64_t atPosition) = 0;
    virtual PLDPluginResult writeToFileAtURL(const PLDFilesystemURL& url, const Bytes& data, bool append) = 0;
    // The page's write: the file keeps what lay before `position` and then
    // holds `data` (empty data cuts it there); a failed write leaves it as it
    // was.
    virtual PLDPluginResult writeToFileAtURLFromPosition(const PLDFilesystemURL& url, const Bytes& data,
                                                         std::uint64_t position) = 0;
    // Called on the destination file system; `copy` false moves.
    virtual void copyFileToURL(const PLDFilesystemURL& destination, const std::string& withName,
                               PLDFileSystem& fromFileSystem, const PLDFilesystemURL& atURL, bool copy,
                               PLDResultCallback callback) = 0;
    // `end` negative: to the end of the file.
    virtual void readFileAtURL(const PLDFilesystemURL& url, std::int64_t start, std::int64_t end,
                               PLDReadCallback callback) = 0;
    virtual void getFileMetadataForURL(const PLDFilesystemURL& url, PLDResultCallback callback) = 0;

    // The entry record of an existing item, or null.
    virtual Json makeEntryForLocalURL(const PLDFilesystemURL& url) = 0;
    virtual Json makeEntryForPath(const std::string& fullPath, bool isDirectory) = 0;

    // Optional: the local path of a URL, and the URL of a local path.
    virtual std::optional<std::string> filesystemPathForURL(const PLDFilesystemURL&) { return std::nullopt; }
    virtual std::optional<PLDFilesystemURL> URLforFilesystemPath(const std::string&) { return std::nullopt; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Applied to native URLs; set once, at registration.
    const PLDUrlTransform& urlTransformer() const { return urlTransformer_; }
    void setUrlTransformer(PLDUrlTransform transformer) { urlTransformer_ = std::move(transformer); }

protected:
    explicit PLDFileSystem(std::string name) : name_(std::move(name)) {}

    // The entry record of an item called `itemName`: a directory's full path
    // ends with "/"; the native URL goes through the transformer when one is
    // set. Texts that are not UTF-8 are shown lossily.
    Json entryRecord(const std::string& fullPath, std::string itemName, bool isDirectory,
                     const std::string& nativeURL) const;

private:
    std::string name_;
    PLDUrlTransform urlTransformer_;
};

}  // namespace pallad

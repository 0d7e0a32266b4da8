#pragma once

#include <string>

#include "PLDFileSystem.h"

namespace pallad {

// The photo library as a read-only file system: an entry is a photo-library
// item named by its "assets-library://" URL, which the platform's photo
// library looks up. Items can be read and described; nothing can be
// created, changed, listed or removed.
class PLDAssetLibraryFilesystem final : public PLDFileSystem {
public:
    explicit PLDAssetLibraryFilesystem(std::string name = kPLDAssetsLibraryScheme);

    // The "assets-library://" URL of an entry: a "pldfile" URL's text after
    // "pldfile://localhost/assets-library", put after "assets-library:/"; any
    // other URL as it is.
    static std::string assetLibraryURLForLocalURL(const PLDFilesystemURL& url);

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
    // Nothing is copied or moved into the library.
    void copyFileToURL(const PLDFilesystemURL& destination, const std::string& withName,
                       PLDFileSystem& fromFileSystem, const PLDFilesystemURL& atURL, bool copy,
                       PLDResultCallback callback) override;
    // Calls back on a background thread.
    void readFileAtURL(const PLDFilesystemURL& url, std::int64_t start, std::int64_t end,
                       PLDReadCallback callback) override;
    // Calls back on a background thread.
    void getFileMetadataForURL(const PLDFilesystemURL& url, PLDResultCallback callback) override;

    // Whether the item exists is not checked.
    Json makeEntryForLocalURL(const PLDFilesystemURL& url) override;
    Json makeEntryForPath(const std::string& fullPath, bool isDirectory) override;

    std::optional<std::string> filesystemPathForURL(const PLDFilesystemURL& url) override;
};

}  // namespace pallad

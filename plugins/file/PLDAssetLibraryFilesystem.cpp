/*
 * Presents the platform's photo library as a file system that can be read but not changed. Reads
 * and metadata requests go through lookUpAsset, which turns the URL into the library's own form
 * and hands the answer to a lambda; that lambda checks for an error first, then for a missing
 * asset, and only then uses the asset. Entries are built from the URL's path alone, without asking
 * the library. Operations that would create, alter, remove, copy or list items are refused at once
 * with fixed results.
 */
#include "PLDAssetLibraryFilesystem.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "PLDLocalFilesystem.h"
#include "base/Log.h"
#include "base/Utf8.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

// assetLibraryURLForLocalURL cuts exactly this prefix, so it has no trailing slash: the slash that
// follows it must stay in the remainder.
constexpr std::string_view kLocalRoot = "pldfile://localhost/assets-library";
// A read's code when the library failed (the file API's SECURITY_ERR).
constexpr int kLibraryFailed = 2;

// Asks the platform's photo library for the asset a URL names. The answer
// always comes on a background thread, even when there is no library.
void lookUpAsset(const PLDFilesystemURL& url, std::function<void(platform::PhotoLibraryAnswer)> completion) {
    platform::PhotoLibrary* library = platform::photoLibraryIfInstalled();
    if (!library) {
        // Queued rather than called here, so that a caller meets the same order of events with or
        // without a library: its method returns first and the answer arrives on another thread.
        platform::backgroundQueue().dispatch("no photo library", [completion = std::move(completion)] {
            completion({nullptr, "No photo library"});
        });
        return;
    }
    library->assetForURL(PLDAssetLibraryFilesystem::assetLibraryURLForLocalURL(url), std::move(completion));
}

// The read callback carries only a number for a failure, so the library's text would be lost if it
// were not logged here.
void readFailed(const PLDReadCallback& callback, const std::string& error) {
    log("Error: {}", error);
    callback(std::nullopt, "", kLibraryFailed);
}

PLDPluginResult unsupported(const char* message) {
    return PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_MALFORMED_URL_EXCEPTION, message);
}

}  // namespace

PLDAssetLibraryFilesystem::PLDAssetLibraryFilesystem(std::string name) : PLDFileSystem(std::move(name)) {}

std::string PLDAssetLibraryFilesystem::assetLibraryURLForLocalURL(const PLDFilesystemURL& url) {
    if (!url.url) return {};
    const std::string& text = url.url->absoluteString();
    if (url.url->scheme() == kPLDFilesystemURLPrefix && text.starts_with(kLocalRoot)) {
        return "assets-library:/" + text.substr(kLocalRoot.size());
    }
    return text;
}

PLDPluginResult PLDAssetLibraryFilesystem::entryForLocalURI(const PLDFilesystemURL& url) {
    Json entry = makeEntryForLocalURL(url);
    // The entry is null only when the URL has no full path. An OK result therefore does not show
    // that the asset exists; that comes out when it is read or its metadata is fetched.
    if (entry.is_null()) return fileErrorResult(PLDCommandStatus_IO_EXCEPTION, NOT_FOUND_ERR);
    return PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, std::move(entry));
}

PLDPluginResult PLDAssetLibraryFilesystem::getFileForURL(const PLDFilesystemURL&, const std::string&, const Json&) {
    return unsupported("getFile not supported for assets-library URLs.");
}

PLDPluginResult PLDAssetLibraryFilesystem::getParentForURL(const PLDFilesystemURL&) {
    return fileErrorResult(PLDCommandStatus_IO_EXCEPTION, NOT_READABLE_ERR);
}

PLDPluginResult PLDAssetLibraryFilesystem::setMetadataForURL(const PLDFilesystemURL&, const Json&) {
    return PLDPluginResult::resultWithStatus(PLDCommandStatus_ERROR);
}

PLDPluginResult PLDAssetLibraryFilesystem::removeFileAtURL(const PLDFilesystemURL&) {
    return fileErrorResult(PLDCommandStatus_IO_EXCEPTION, INVALID_MODIFICATION_ERR);
}

PLDPluginResult PLDAssetLibraryFilesystem::recursiveRemoveFileAtURL(const PLDFilesystemURL&) {
    return unsupported("removeRecursively not supported for assets-library URLs.");
}

PLDPluginResult PLDAssetLibraryFilesystem::readEntriesAtURL(const PLDFilesystemURL&) {
    return unsupported("readEntries not supported for assets-library URLs.");
}

PLDPluginResult PLDAssetLibraryFilesystem::truncateFileAtURL(const PLDFilesystemURL&, std::uint64_t) {
    return fileErrorResult(PLDCommandStatus_IO_EXCEPTION, NO_MODIFICATION_ALLOWED_ERR);
}

PLDPluginResult PLDAssetLibraryFilesystem::writeToFileAtURL(const PLDFilesystemURL&, const Bytes&, bool) {
    return fileErrorResult(PLDCommandStatus_IO_EXCEPTION, NO_MODIFICATION_ALLOWED_ERR);
}

PLDPluginResult PLDAssetLibraryFilesystem::writeToFileAtURLFromPosition(const PLDFilesystemURL& url, const Bytes& data,
                                                                        std::uint64_t) {
    // The position plays no part, since the write is refused wherever it would start.
    return writeToFileAtURL(url, data, false);
}

void PLDAssetLibraryFilesystem::copyFileToURL(const PLDFilesystemURL&, const std::string&, PLDFileSystem&,
                                              const PLDFilesystemURL&, bool, PLDResultCallback callback) {
    // Runs on the caller's thread before this method returns, unlike the callbacks of reads and
    // metadata requests.
    callback(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, INVALID_MODIFICATION_ERR));
}

void PLDAssetLibraryFilesystem::readFileAtURL(const PLDFilesystemURL& url, std::int64_t start, std::int64_t end,
                                              PLDReadCallback callback) {
    // The range and the callback are captured by value because the answer comes after this method
    // has returned.
    lookUpAsset(url, [start, end, callback = std::move(callback)](platform::PhotoLibraryAnswer answer) {
        if (answer.error) {
            readFailed(callback, *answer.error);
            return;
        }
        // No error and no asset means the library was asked and holds no such item, which is
        // reported as not found rather than as a library failure.
        if (!answer.asset) {
            callback(std::nullopt, "", NOT_FOUND_ERR);
            return;
        }
        const platform::PhotoAsset& asset = *answer.asset;
        // An end after the start reads end minus start bytes; any other end
        // (an empty range included) reads the rest of the item. The
        // difference is taken unsigned: it always fits.
        const std::uint64_t from = std::min(static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0)), asset.size);
        const std::uint64_t length =
            start < end ? static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start) : asset.size;
        // The start was capped at the size, so the subtraction cannot wrap. With 100 bytes, start
        // 90 and end 120 ask for 30 and read 10; start 20 and end 20 read the remaining 80; start
        // 150 reads 0 bytes at offset 100.
        platform::PhotoBytes read = asset.read(from, std::min(length, asset.size - from));
        if (read.error) {
            readFailed(callback, *read.error);
            return;
        }
        callback(Bytes(std::move(read.bytes)), asset.mimeType, 0);
    });
}

void PLDAssetLibraryFilesystem::getFileMetadataForURL(const PLDFilesystemURL& url, PLDResultCallback callback) {
    // The path is copied out now, as the URL is only a reference and may be gone when the answer
    // comes. A URL without a path reports an empty one.
    lookUpAsset(url, [fullPath = url.fullPath.value_or(""),
                      callback = std::move(callback)](platform::PhotoLibraryAnswer answer) {
        if (answer.error) {
            callback(PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_IO_EXCEPTION, *answer.error));
            return;
        }
        if (!answer.asset) {
            callback(fileErrorResult(PLDCommandStatus_IO_EXCEPTION, NOT_FOUND_ERR));
            return;
        }
        const platform::PhotoAsset& asset = *answer.asset;
        // The type is derived from the file name, with a generic one when the name gives none,
        // whereas readFileAtURL reports the asset's own MIME type; the two can differ.
        Json metadata = {
            {"size", asset.size},
            {"fullPath", toValidUtf8(fullPath)},
            {"name", toValidUtf8(asset.fileName)},
            {"type", PLDLocalFilesystem::getMimeTypeFromPath(asset.fileName).value_or("application/octet-stream")},
            {"lastModifiedDate", asset.date * 1000},
        };
        callback(PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, std::move(metadata)));
    });
}

Json PLDAssetLibraryFilesystem::makeEntryForLocalURL(const PLDFilesystemURL& url) {
    if (!url.fullPath) return nullptr;
    // Entries made from a URL are always files, in keeping with the refusal to list directories.
    return makeEntryForPath(*url.fullPath, false);
}

Json PLDAssetLibraryFilesystem::makeEntryForPath(const std::string& fullPath, bool isDirectory) {
    // The query is part of an item's name here.
    return entryRecord(fullPath, lastPathComponent(fullPath), isDirectory, "assets-library:/" + fullPath);
}

std::optional<std::string> PLDAssetLibraryFilesystem::filesystemPathForURL(const PLDFilesystemURL& url) {
    std::string path;
    // A URL in the library's own scheme supplies its path directly, even when a full path is also
    // set; the full path serves the other URLs.
    if (url.url && url.url->scheme() == kPLDAssetsLibraryScheme) {
        path = url.url->path();
    } else if (url.fullPath) {
        path = *url.fullPath;
    } else {
        return std::nullopt;
    }
    // Drops one trailing slash: "/asset/" gives "/asset", and "/" gives an empty path, which is
    // still a value and not the absent result above.
    if (path.ends_with('/')) path.pop_back();
    return path;
}

}  // namespace pallad

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PLDFileSystem.h"
#include "PLDFileSystemRegistry.h"
#include "base/SerialLanes.h"
#include "core/PLDPlugin.h"

namespace pallad {

// The page's sandboxed file API: named file systems over the application's
// folders (and the photo library), entries, reading, writing, copying,
// moving and removing. Every target is named by a URL that the plugin maps to
// the file system owning it.
class PLDFile final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDFile";

    PLDFile();

    // The instance that initialised last; native loads of "pldfile" URLs
    // reach the file systems through it.
    static std::shared_ptr<PLDFile> filePlugin();

    void pluginInitialize() override;

    // Actions.
    void requestFileSystem(const PLDInvokedUrlCommand& command);
    void requestAllFileSystems(const PLDInvokedUrlCommand& command);
    void requestAllPaths(const PLDInvokedUrlCommand& command);
    void resolveLocalFileSystemURI(const PLDInvokedUrlCommand& command);
    void getDirectory(const PLDInvokedUrlCommand& command);
    void getFile(const PLDInvokedUrlCommand& command);
    void getParent(const PLDInvokedUrlCommand& command);
    void setMetadata(const PLDInvokedUrlCommand& command);
    void remove(const PLDInvokedUrlCommand& command);
    void removeRecursively(const PLDInvokedUrlCommand& command);
    void copyTo(const PLDInvokedUrlCommand& command);
    void moveTo(const PLDInvokedUrlCommand& command);
    void getFileMetadata(const PLDInvokedUrlCommand& command);
    void readEntries(const PLDInvokedUrlCommand& command);
    void readAsText(const PLDInvokedUrlCommand& command);
    void readAsDataURL(const PLDInvokedUrlCommand& command);
    void readAsArrayBuffer(const PLDInvokedUrlCommand& command);
    void readAsBinaryString(const PLDInvokedUrlCommand& command);
    void truncate(const PLDInvokedUrlCommand& command);
    void write(const PLDInvokedUrlCommand& command);
    void testFileExists(const PLDInvokedUrlCommand& command);
    void testDirectoryExists(const PLDInvokedUrlCommand& command);
    void getFreeDiskSpace(const PLDInvokedUrlCommand& command);
    void _getLocalFilesystemPath(const PLDInvokedUrlCommand& command);

    // For the loader and other plugins.
    std::shared_ptr<PLDFileSystem> filesystemForURL(const PLDFilesystemURL& url) const;
    std::shared_ptr<PLDFileSystem> fileSystemByName(const std::string& name) const;
    PLDFilesystemURL fileSystemURLforArg(const std::string& urlArg) const;
    // The URL with the shortest full path that a file system gives the path.
    std::optional<PLDFilesystemURL> fileSystemURLforLocalPath(const std::string& localPath) const;
    std::optional<std::string> filesystemPathForURL(const PLDFilesystemURL& url) const;
    // The entry that the file system holding `localPath` makes for it, or
    // null when no file system holds it.
    Json getDirectoryEntry(const std::string& localPath, bool isDirectory) const;
    void registerFilesystem(std::shared_ptr<PLDFileSystem> fileSystem);

    // The file systems as they are now.
    std::vector<std::shared_ptr<PLDFileSystem>> fileSystems() const { return fileSystems_->all(); }
    // The registry itself, safe to keep and read from any thread: what other
    // plugins (downloads) describe their files with.
    std::shared_ptr<const PLDFileSystemRegistry> fileSystemRegistry() const { return fileSystems_; }

private:
    enum class ReadShape { Text, DataURL, ArrayBuffer, BinaryString };
    using FileSystemWork = std::function<void(const std::shared_ptr<PLDFileSystem>&, const PLDFilesystemURL&)>;

    void registerExtraFileSystems(const std::vector<std::string>& names);
    // The preference, lower-cased, when the host is the framework's controller.
    std::optional<std::string> preference(const std::string& name) const;
    void doCopyMove(const PLDInvokedUrlCommand& command, bool isCopy);
    // A file system's root is never removed.
    void removeUnlessRoot(const PLDInvokedUrlCommand& command, bool recursively);
    // Reads the range given at `startIndex` (start, end) in the background
    // and answers in `shape`.
    void readInBackground(const PLDInvokedUrlCommand& command, const std::shared_ptr<PLDFileSystem>& fileSystem,
                          const PLDFilesystemURL& url, std::size_t startIndex, ReadShape shape);
    void readFile(const PLDInvokedUrlCommand& command, ReadShape shape);
    // Runs `work` with the file system of the URL in argument 0, or answers
    // that there is none.
    void withFileSystem(const PLDInvokedUrlCommand& command, const FileSystemWork& work);
    void send(const PLDPluginResult& result, const PLDInvokedUrlCommand& command) const;
    void runInBackground(std::function<void()> work) const;
    // Runs `work` in the background once what the page sent earlier to change
    // the same file is done, never beside it: overlapping writes end as the
    // last one sent, whole.
    void changeInOrder(const std::shared_ptr<PLDFileSystem>& fileSystem, const PLDFilesystemURL& url,
                       std::function<void()> work);

    const std::shared_ptr<PLDFileSystemRegistry> fileSystems_ = std::make_shared<PLDFileSystemRegistry>();
    // One lane per file (by its local path) for the work that changes it.
    SerialLanes fileChanges_;
    // The application's folders, found once when the plugin starts.
    std::filesystem::path libraryPath_;
    std::filesystem::path cachesPath_;
    std::filesystem::path rootDocsPath_;
    std::filesystem::path appLibraryPath_;
    std::filesystem::path appTempPath_;
};

}  // namespace pallad

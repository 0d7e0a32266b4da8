#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PLDFileSystem.h"
#include "base/Json.h"

namespace pallad {

// The named file systems of the file plugin and what maps URLs and local
// paths to them. Read from the background pool (reads, the "pldfile" loader,
// other plugins' downloads) while the main thread may register more, so
// every use takes the lock; the file systems themselves may run anywhere.
class PLDFileSystemRegistry {
public:
    void add(std::shared_ptr<PLDFileSystem> fileSystem);
    void clear();

    // The file systems in registration order, as they are now.
    std::vector<std::shared_ptr<PLDFileSystem>> all() const;
    std::shared_ptr<PLDFileSystem> byName(const std::string& name) const;
    std::shared_ptr<PLDFileSystem> forURL(const PLDFilesystemURL& url) const;
    // The URL with the shortest full path that a file system gives the path.
    std::optional<PLDFilesystemURL> urlForLocalPath(const std::string& localPath) const;
    std::optional<std::string> localPathForURL(const PLDFilesystemURL& url) const;
    // The entry that the file system holding `localPath` makes for it, or
    // null when no file system holds it.
    Json entryForLocalPath(const std::string& localPath, bool isDirectory) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<PLDFileSystem>> fileSystems_;
};

}  // namespace pallad

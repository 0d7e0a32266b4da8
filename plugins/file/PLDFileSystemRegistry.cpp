/*
 * Keeps the registered file systems in a vector behind one mutex and answers lookups by name, URL
 * or local path. The path lookups work on the copy from all(), so the lock is free again before a
 * file system's own code runs. The shared pointers keep a file system alive for its caller even
 * after clear().
 */
#include "PLDFileSystemRegistry.h"

#include <algorithm>

namespace pallad {

void PLDFileSystemRegistry::add(std::shared_ptr<PLDFileSystem> fileSystem) {
    std::lock_guard lock(mutex_);
    fileSystems_.push_back(std::move(fileSystem));
}

void PLDFileSystemRegistry::clear() {
    std::lock_guard lock(mutex_);
    fileSystems_.clear();
}

std::vector<std::shared_ptr<PLDFileSystem>> PLDFileSystemRegistry::all() const {
    std::lock_guard lock(mutex_);
    return fileSystems_;
}

std::shared_ptr<PLDFileSystem> PLDFileSystemRegistry::byName(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(fileSystems_.begin(), fileSystems_.end(),
                                    [&](const auto& fileSystem) { return fileSystem->name() == name; });
    // When two file systems share a name, the one registered first is found.
    return found == fileSystems_.end() ? nullptr : *found;
}

std::shared_ptr<PLDFileSystem> PLDFileSystemRegistry::forURL(const PLDFilesystemURL& url) const {
    return url.fileSystemName ? byName(*url.fileSystemName) : nullptr;
}

std::optional<PLDFilesystemURL> PLDFileSystemRegistry::urlForLocalPath(const std::string& localPath) const {
    std::optional<PLDFilesystemURL> shortest;
    for (const auto& fileSystem : all()) {
        auto url = fileSystem->URLforFilesystemPath(localPath);
        if (!url || !url->fullPath) continue;
        // The shortest full path belongs to the deepest root: for /data/docs/a.txt, a root at
        // /data gives /docs/a.txt and one at /data/docs gives /a.txt, which wins. A tie keeps the
        // earlier registration.
        if (!shortest || url->fullPath->size() < shortest->fullPath->size()) shortest = std::move(url);
    }
    return shortest;
}

std::optional<std::string> PLDFileSystemRegistry::localPathForURL(const PLDFilesystemURL& url) const {
    auto fileSystem = forURL(url);
    return fileSystem ? fileSystem->filesystemPathForURL(url) : std::nullopt;
}

Json PLDFileSystemRegistry::entryForLocalPath(const std::string& localPath, bool isDirectory) const {
    const auto url = urlForLocalPath(localPath);
    const auto fileSystem = url ? forURL(*url) : nullptr;
    return fileSystem ? fileSystem->makeEntryForPath(*url->fullPath, isDirectory) : Json(nullptr);
}

}  // namespace pallad

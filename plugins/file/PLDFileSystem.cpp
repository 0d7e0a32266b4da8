#include "PLDFileSystem.h"

namespace pallad {

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    if (path == "/") return std::string(path);
    return std::string(path.substr(path.rfind('/') + 1));
}

Json PLDFileSystem::entryRecord(const std::string& fullPath, std::string itemName, bool isDirectory,
                                const std::string& nativeURL) const {
    std::string transformed = nativeURL;
    if (urlTransformer_) {
        if (auto url = URL::parse(nativeURL)) transformed = urlTransformer_(*url).absoluteString();
    }
    return Json{{"isFile", !isDirectory},
                {"isDirectory", isDirectory},
                {"name", std::move(itemName)},
                {"fullPath", isDirectory && !fullPath.ends_with('/') ? fullPath + "/" : fullPath},
                {"filesystemName", name_},
                {"nativeURL", std::move(transformed)}};
}

}  // namespace pallad

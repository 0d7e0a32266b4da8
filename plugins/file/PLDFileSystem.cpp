#include "PLDFileSystem.h"

#include "base/Utf8.h"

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
    // A name the system allows need not be UTF-8, but the page only takes
    // text: such a name reaches it with U+FFFD in place of the bad bytes.
    return Json{{"isFile", !isDirectory},
                {"isDirectory", isDirectory},
                {"name", toValidUtf8(itemName)},
                {"fullPath", toValidUtf8(isDirectory && !fullPath.ends_with('/') ? fullPath + "/" : fullPath)},
                {"filesystemName", name_},
                {"nativeURL", toValidUtf8(transformed)}};
}

}  // namespace pallad

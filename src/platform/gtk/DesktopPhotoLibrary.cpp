#include "platform/gtk/DesktopPhotoLibrary.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "base/MimeTypes.h"
#include "base/URL.h"
#include "platform/Platform.h"

namespace pallad::platform {
namespace {

namespace fs = std::filesystem;

std::string errorText(int error) { return std::generic_category().message(error); }

// The decoded "id" of an item URL: a path relative to the folder.
std::optional<std::string> pictureId(const std::string& assetsLibraryURL) {
    const auto url = URL::parse(assetsLibraryURL);
    if (!url || url->scheme() != "assets-library" || url->host() != "asset" || !url->query()) return std::nullopt;
    std::string_view query = *url->query();
    while (!query.empty()) {
        const auto ampersand = query.find('&');
        const std::string_view field = query.substr(0, ampersand);
        if (field.starts_with("id=")) return URL::percentDecode(field.substr(3));
        query = ampersand == std::string_view::npos ? std::string_view() : query.substr(ampersand + 1);
    }
    return std::nullopt;
}

// The file `id` names inside `folder`, with every symbolic link resolved;
// nothing when there is none or it lies outside the folder.
std::optional<fs::path> pictureFile(const fs::path& folder, const std::string& id) {
    // A NUL would cut the path short where the system reads it.
    if (id.empty() || id.find('\0') != std::string::npos) return std::nullopt;
    const fs::path relative(id);
    if (relative.is_absolute() || std::find(relative.begin(), relative.end(), "..") != relative.end()) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error) return std::nullopt;
    const fs::path file = fs::canonical(root / relative, error);
    if (error) return std::nullopt;
    // Whole components: "/home/u/Pictures-old" is not inside "/home/u/Pictures".
    if (std::mismatch(root.begin(), root.end(), file.begin(), file.end()).first != root.end()) return std::nullopt;
    return file;
}

// A picture opened at look-up, closed with the last asset that reads it.
class OpenPicture {
public:
    explicit OpenPicture(int fd) : fd_(fd) {}
    ~OpenPicture() { ::close(fd_); }
    OpenPicture(const OpenPicture&) = delete;
    OpenPicture& operator=(const OpenPicture&) = delete;

    PhotoBytes read(std::uint64_t offset, std::uint64_t length) const {
        std::vector<std::uint8_t> bytes(length);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (got == 0) break;  // the file shrank since
            if (got < 0) {
                if (errno == EINTR) continue;
                return {{}, errorText(errno)};
            }
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        return {std::move(bytes), std::nullopt};
    }

private:
    int fd_;
};

PhotoLibraryAnswer lookUp(const fs::path& folder, const std::string& assetsLibraryURL) {
    const auto id = pictureId(assetsLibraryURL);
    const auto path = id ? pictureFile(folder, *id) : std::nullopt;
    if (!path) return {};
    const std::string fileName = path->filename().string();
    // Not blocking on a FIFO, not following a link put in place since the
    // path was resolved.
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return {};
    if (fd < 0) return {nullptr, fmt::format("{}: {}", fileName, errorText(errno))};
    const auto picture = std::make_shared<const OpenPicture>(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return {nullptr, fmt::format("{}: {}", fileName, errorText(errno))};
    // Folders and devices are not items.
    if (!S_ISREG(status.st_mode)) return {};

    auto asset = std::make_shared<PhotoAsset>();
    asset->fileName = fileName;
    asset->mimeType = mimeTypeForExtension(pathExtension(fileName)).value_or("application/octet-stream");
    asset->size = static_cast<std::uint64_t>(status.st_size);
    asset->date = static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    asset->read = [picture, size = asset->size](std::uint64_t offset, std::uint64_t length) {
        // Never past the size the picture had at look-up.
        const std::uint64_t from = std::min(offset, size);
        return picture->read(from, std::min(length, size - from));
    };
    return {std::move(asset), std::nullopt};
}

}  // namespace

fs::path DesktopPhotoLibrary::picturesFolder() {
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return folder;
    return fs::path(g_get_home_dir()) / "Pictures";
}

DesktopPhotoLibrary::DesktopPhotoLibrary() : DesktopPhotoLibrary(picturesFolder()) {}

DesktopPhotoLibrary::DesktopPhotoLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string DesktopPhotoLibrary::urlForPicture(const std::string& relativePath) {
    const std::string extension = URL::percentEncode(pathExtension(relativePath), "-._~");
    return "assets-library://asset/asset." + extension + "?id=" + URL::percentEncode(relativePath, "-._~") +
           "&ext=" + extension;
}

void DesktopPhotoLibrary::assetForURL(const std::string& assetsLibraryURL,
                                      std::function<void(PhotoLibraryAnswer)> completion) {
    // No `this` in the task: a look-up may outlive the library.
    backgroundQueue().dispatch("photo library answer",
                               [folder = folder_, assetsLibraryURL, completion = std::move(completion)] {
                                   completion(lookUp(folder, assetsLibraryURL));
                               });
}

}  // namespace pallad::platform

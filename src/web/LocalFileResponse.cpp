/*
 * Maps request paths to files and answers scheme tasks with their contents. fileForRequestPath()
 * yields a path or nothing, and answerWithLocalFile() takes that result, loads the bytes by
 * mapping or reading, and picks the kind of response. The bytes travel in a ResponseBody whose
 * owner keeps the mapping or string alive, so data must not be used without its owner.
 */
#include "web/LocalFileResponse.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "base/ByteRange.h"
#include "base/Files.h"
#include "base/MimeTypes.h"
#include "base/TextCase.h"

namespace pallad {
namespace {

// A whole regular file mapped into memory, unmapped when the last owner goes.
std::optional<platform::ResponseBody> mapFile(const std::filesystem::path& file) {
    // Non-blocking: a named pipe is refused below instead of stopping the
    // main thread until some writer comes.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // The open descriptor is examined, not the path, so the file checked is the file mapped.
    // Directories can be opened for reading too and are refused here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap() refuses a length of zero, so an empty file gets an empty body, which differs from the
    // nothing returned on failure.
    if (size == 0) {
        ::close(fd);
        return platform::ResponseBody{};
    }
    // A mapping outlives its descriptor, so the descriptor can be closed before the result is
    // checked.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return std::nullopt;
    // The deleter keeps the full size itself, because a range answer later changes the data and
    // size of the body.
    std::shared_ptr<const void> owner(data, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    return platform::ResponseBody{static_cast<const std::uint8_t*>(data), size, owner};
}

std::optional<platform::ResponseBody> readWhole(const std::filesystem::path& file) {
    auto content = readFile(file);
    if (!content) return std::nullopt;
    // The pointer is taken after the move, since a short string keeps its characters inside the
    // object.
    auto owner = std::make_shared<const std::string>(std::move(*content));
    return platform::ResponseBody{reinterpret_cast<const std::uint8_t*>(owner->data()), owner->size(), owner};
}

}  // namespace

// Expects the extension without its dot, in any case: "MP4" matches, ".mp4" does not.
bool isMediaExtension(std::string_view extension) {
    static constexpr std::array<std::string_view, 11> media = {"m4v", "mov", "mp4",  "aac", "ac3", "aiff",
                                                               "au",  "flac", "m4a", "mp3", "wav"};
    const std::string lower = lowercased(extension);
    for (auto m : media)
        if (m == lower) return true;
    return false;
}

std::string mimeTypeForRequestExtension(std::string_view extension) {
    if (extension.empty()) return "text/html";
    return mimeTypeForExtension(extension).value_or("application/octet-stream");
}

namespace {

// `relative` (a decoded URL path) inside `root`, or nothing when its dot
// segments would lead out of it.
std::optional<std::filesystem::path> pathInside(const std::filesystem::path& root, std::string_view relative) {
    const auto base = root.lexically_normal();
    // relative_path() drops the leading slash; joined as it is, an absolute path would replace the
    // root. With root "/www", "/a/../b.js" gives "/www/b.js".
    auto joined = (base / std::filesystem::path(relative).relative_path()).lexically_normal();
    auto rest = joined.lexically_relative(base);
    // With root "/www", "/../etc" joins to "/etc", which is "../etc" seen from the root, and is
    // refused. The root itself gives "." and passes.
    if (rest.empty() || *rest.begin() == "..") return std::nullopt;
    return joined;
}

// The path that follows "/_app_file_" (every occurrence removed), when the
// request path starts with it: the absolute path of a file on the device.
std::optional<std::string> appFilePath(std::string_view requestPath) {
    constexpr std::string_view prefix = "/_app_file_";
    if (requestPath.rfind(prefix, 0) != 0) return std::nullopt;
    std::string path(requestPath);
    // The search starts over after each removal because the joined ends may form the prefix again.
    // "/_app_file_/data/a.png" becomes "/data/a.png".
    for (auto at = path.find(prefix); at != std::string::npos; at = path.find(prefix)) path.erase(at, prefix.size());
    return path;
}

}  // namespace

std::optional<std::filesystem::path> fileForRequestPath(const std::optional<std::filesystem::path>& root,
                                                        std::string_view requestPath, std::string_view defaultPage) {
    // Tested before the branches, so that device paths are covered as well as those under the
    // root.
    if (!isWholeSystemPath(requestPath)) return std::nullopt;
    if (auto local = appFilePath(requestPath)) return std::filesystem::path(*local);
    if (!root) return std::nullopt;
    return pathInside(*root, pathExtension(requestPath).empty() ? defaultPage : requestPath);
}

void answerWithLocalFile(platform::URLSchemeTask& task, const std::optional<std::filesystem::path>& file,
                         std::string_view requestExtension) {
    const bool media = isMediaExtension(requestExtension);
    const auto rangeField = task.requestHeader("Range");
    std::optional<platform::ResponseBody> body;
    // Mapped, a part read touches only the pages of that part.
    if (file && (media || rangeField)) body = mapFile(*file);
    if (file && !body) body = readWhole(*file);
    const std::string mimeType = mimeTypeForRequestExtension(requestExtension);
    std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", mimeType},
                                                                {"Cache-Control", "no-cache"}};
    // Without a body the default request has to be of kind Whole, because the branch below
    // dereferences the body.
    const auto range = body ? byteRangeOf(rangeField, body->size) : ByteRangeRequest{};
    if (range.kind != ByteRangeRequest::Kind::Whole) {
        headers.emplace_back("Accept-Ranges", "bytes");
        headers.emplace_back("Content-Range", contentRangeOf(range, body->size));
        if (range.kind == ByteRangeRequest::Kind::Unsatisfiable) {
            task.respond(416, headers, {});
            return;
        }
        // For bytes 100 to 199 the data moves on by 100 and the size becomes 100, while the owner
        // still holds everything. Content-Range is built earlier because it needs the full size.
        body->data += range.first;
        body->size = static_cast<std::size_t>(range.length());
        task.respond(206, headers, std::move(*body));
        return;
    }
    // Media requests with a usable range were answered above, and a missing media file goes on to
    // the 404. The headers are not sent with a plain answer.
    if (body && media) {
        task.respondPlain(mimeType, std::move(*body));
        return;
    }
    // Moving from *body leaves the optional engaged, so the status does not depend on which
    // argument is evaluated first.
    task.respond(body ? 200 : 404, headers, body ? std::move(*body) : platform::ResponseBody{});
}

}  // namespace pallad

/*
 * Turns a "pldfile" URL into a response with the file's bytes. Both startLoading and startTask go
 * through load, which finds the file system and reads on the background queue, then posts the
 * answer to the main queue. Only startTask passes on a Range field, so native loads get the whole
 * file.
 */
#include "PLDFilesystemURLProtocol.h"

#include "PLDFile.h"
#include "base/ByteRange.h"
#include "platform/Platform.h"

namespace pallad {

void PLDFilesystemURLProtocol::startLoading(const std::string& url,
                                            std::function<void(PLDFilesystemURLResponse)> completion) {
    auto plugin = PLDFile::filePlugin();
    // With no plugin the registry is null, and load then answers 404 through the same path, so the
    // completion still runs.
    load(plugin ? plugin->fileSystemRegistry() : nullptr, url, std::nullopt, std::move(completion));
}

namespace {

// The part of a local file that a "Range" field asks for, or the whole
// (also for file systems without local files).
ByteRangeRequest rangeOf(PLDFileSystem& fileSystem, const PLDFilesystemURL& url,
                         const std::optional<std::string>& rangeField, std::uint64_t& size) {
    if (!rangeField) return {};
    const auto local = fileSystem.filesystemPathForURL(url);
    std::error_code error;
    size = local ? std::filesystem::file_size(*local, error) : 0;
    // A size that cannot be read falls back to a whole read, whose own result then decides between
    // 200 and 404.
    if (!local || error) return {};
    return byteRangeOf(*rangeField, size);
}

}  // namespace

void PLDFilesystemURLProtocol::load(std::shared_ptr<const PLDFileSystemRegistry> fileSystems, const std::string& url,
                                    std::optional<std::string> rangeField,
                                    std::function<void(PLDFilesystemURLResponse)> completion) {
    // The registry is taken along: the read never reaches back into a plugin.
    platform::backgroundQueue().dispatch("pldfile read", [fileSystems = std::move(fileSystems), url,
                                                          rangeField = std::move(rangeField),
                                                          completion = std::move(completion)]() mutable {
        // The completion is moved out when answer runs, so each path through the read may call it
        // just once; the early answers therefore return at once.
        auto answer = [completion = std::move(completion)](PLDFilesystemURLResponse response) mutable {
            platform::mainQueue().post("pldfile answer", [completion = std::move(completion),
                                                          response = std::move(response)]() mutable {
                completion(std::move(response));
            });
        };
        const PLDFilesystemURL fileURL = PLDFilesystemURL::fileSystemURLWithString(url);
        auto fileSystem = fileSystems ? fileSystems->forURL(fileURL) : nullptr;
        if (!fileSystem) {
            answer({404, {{"Cache-Control", "no-cache"}}, {}});
            return;
        }
        std::uint64_t size = 0;
        const auto range = rangeOf(*fileSystem, fileURL, rangeField, size);
        if (range.kind == ByteRangeRequest::Kind::Unsatisfiable) {
            answer({416, {{"Cache-Control", "no-cache"}, {"Content-Range", contentRangeOf(range, size)}}, {}});
            return;
        }
        const bool part = range.kind == ByteRangeRequest::Kind::Part;
        const auto start = part ? static_cast<std::int64_t>(range.first) : 0;
        // The range's last byte is inclusive while readFileAtURL takes an exclusive end: first 0
        // and last 99 become start 0 and end 100, which is 100 bytes. Without a part, -1 reads to
        // the end of the file.
        const auto end = part ? static_cast<std::int64_t>(range.last + 1) : -1;
        fileSystem->readFileAtURL(fileURL, start, end, [answer = std::move(answer), range, size, part](
                                                           std::optional<Bytes> data, std::string mimeType,
                                                           int errorCode) mutable {
            PLDFilesystemURLResponse response;
            response.headers = {{"Cache-Control", "no-cache"}};
            // On a failed read the response keeps its default status of 404 and an empty body,
            // whatever the error code was.
            if (errorCode == 0 && data) {
                response.status = part ? 206 : 200;
                response.headers.emplace_back("Content-Type", std::move(mimeType));
                if (part) {
                    response.headers.emplace_back("Accept-Ranges", "bytes");
                    response.headers.emplace_back("Content-Range", contentRangeOf(range, size));
                }
                response.body = std::move(*data);
            }
            answer(std::move(response));
        });
    });
}

void PLDFilesystemURLProtocol::startTask(const std::shared_ptr<platform::URLSchemeTask>& task) {
    // A task the page stopped meanwhile ignores the answer.
    load(fileSystems_, task->url(), task->requestHeader("Range"), [task](PLDFilesystemURLResponse response) {
        // The body moves into shared ownership because ResponseBody carries a raw pointer and
        // size; the shared pointer passed beside them keeps those bytes alive after this callback
        // returns.
        auto body = std::make_shared<Bytes>(std::move(response.body));
        task->respond(response.status, response.headers, platform::ResponseBody{body->data(), body->size(), body});
    });
}

std::optional<std::filesystem::path> PLDFilesystemURLProtocol::localFileFor(const std::string& url) const {
    const PLDFilesystemURL fileURL = PLDFilesystemURL::fileSystemURLWithString(url);
    auto fileSystem = fileSystems_ ? fileSystems_->forURL(fileURL) : nullptr;
    // A file system that does not override filesystemPathForURL yields nothing here, as does a URL
    // no file system owns. The path is not checked for existence at this point.
    auto local = fileSystem ? fileSystem->filesystemPathForURL(fileURL) : std::nullopt;
    if (!local) return std::nullopt;
    return std::filesystem::path(*local);
}

}  // namespace pallad

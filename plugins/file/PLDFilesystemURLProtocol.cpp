#include "PLDFilesystemURLProtocol.h"

#include "PLDFile.h"
#include "platform/Platform.h"

namespace pallad {

void PLDFilesystemURLProtocol::startLoading(const std::string& url,
                                            std::function<void(PLDFilesystemURLResponse)> completion) {
    auto plugin = PLDFile::filePlugin();
    load(plugin ? plugin->fileSystemRegistry() : nullptr, url, std::move(completion));
}

void PLDFilesystemURLProtocol::load(std::shared_ptr<const PLDFileSystemRegistry> fileSystems, const std::string& url,
                                    std::function<void(PLDFilesystemURLResponse)> completion) {
    // The registry is taken along: the read never reaches back into a plugin.
    platform::backgroundQueue().dispatch("pldfile read", [fileSystems = std::move(fileSystems), url,
                                                          completion = std::move(completion)]() mutable {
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
        fileSystem->readFileAtURL(fileURL, 0, -1, [answer = std::move(answer)](std::optional<Bytes> data,
                                                                              std::string mimeType,
                                                                              int errorCode) mutable {
            PLDFilesystemURLResponse response;
            response.headers = {{"Cache-Control", "no-cache"}};
            if (errorCode == 0 && data) {
                response.status = 200;
                response.headers.emplace_back("Content-Type", std::move(mimeType));
                response.body = std::move(*data);
            }
            answer(std::move(response));
        });
    });
}

void PLDFilesystemURLProtocol::startTask(const std::shared_ptr<platform::URLSchemeTask>& task) {
    // A task the page stopped meanwhile ignores the answer.
    load(fileSystems_, task->url(), [task](PLDFilesystemURLResponse response) {
        auto body = std::make_shared<Bytes>(std::move(response.body));
        task->respond(response.status, response.headers, platform::ResponseBody{body->data(), body->size(), body});
    });
}

std::optional<std::filesystem::path> PLDFilesystemURLProtocol::localFileFor(const std::string& url) const {
    const PLDFilesystemURL fileURL = PLDFilesystemURL::fileSystemURLWithString(url);
    auto fileSystem = fileSystems_ ? fileSystems_->forURL(fileURL) : nullptr;
    auto local = fileSystem ? fileSystem->filesystemPathForURL(fileURL) : std::nullopt;
    if (!local) return std::nullopt;
    return std::filesystem::path(*local);
}

}  // namespace pallad

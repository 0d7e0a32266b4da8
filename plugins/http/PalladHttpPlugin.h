#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "DefaultHeaderFields.h"
#include "HttpMessage.h"
#include "SecurityPolicy.h"
#include "core/PLDCommandStatus.h"
#include "core/PLDPlugin.h"
#include "platform/Http.h"

namespace pallad {

class DownloadDestination;
class PLDFileSystemRegistry;

// Native HTTP requests for the page: a fresh client per request, the body
// encodings and response types of the serializers, a per-request timeout and
// redirect policy, server-trust modes and a client certificate. Each request
// answers once with a response record.
class PalladHttpPlugin final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PalladHttpPlugin";

    PalladHttpPlugin();

    void pluginInitialize() override;

    void setServerTrustMode(const PLDInvokedUrlCommand& command);
    void setClientAuthMode(const PLDInvokedUrlCommand& command);
    void abort(const PLDInvokedUrlCommand& command);
    // post:, put:, patch: (URL, body, serializer, headers, timeout, request
    // timeout, follow redirect, response type, request id).
    void executeRequestWithData(const PLDInvokedUrlCommand& command, std::string_view method);
    // get:, delete:, head:, options: (URL, headers, timeout, request timeout,
    // follow redirect, response type, request id).
    void executeRequestWithoutData(const PLDInvokedUrlCommand& command, std::string_view method);
    // URL, headers, file URLs, part names, timeout, request timeout, follow
    // redirect, response type, request id: one multipart POST of the files.
    void uploadFiles(const PLDInvokedUrlCommand& command);
    // URL, headers, destination path, timeout, request timeout, follow
    // redirect, request id: a GET whose body is saved to the destination.
    void downloadFile(const PLDInvokedUrlCommand& command);

    // The negative "status" of a transport error.
    static int getStatusCode(const platform::HttpTransferError& error);
    // Field names lower-cased; values as received.
    static Json copyHeaderFields(const platform::HeaderList& fields);

    bool hasClientCredential() const;
    std::size_t runningRequests() const { return reqDict_.size(); }

private:
    class TrustState;
    class ChallengeHandler;

    struct ArgumentLayout;

    // What a finished transfer answers; runs on the background queue.
    using Answer = std::function<std::pair<PLDCommandStatus, Json>(const platform::HttpTransferResult&)>;

    void startRequest(const PLDInvokedUrlCommand& command, std::string_view method, const ArgumentLayout& layout);
    // The request a command's layout describes. When none can be built, the
    // page is answered with status -1 and there is nothing.
    std::optional<HttpRequest> requestOf(const PLDInvokedUrlCommand& command, std::string_view method,
                                         const ArgumentLayout& layout);
    // Starts the transfer under the command's request id, with the network
    // activity counter raised until the page has its answer.
    void runTransfer(const PLDInvokedUrlCommand& command, const Json& requestId, platform::HttpTransferRequest request,
                     Answer answer);
    // The status and record that answer a finished transfer.
    static std::pair<PLDCommandStatus, Json> responseRecord(const platform::HttpTransferResult& result,
                                                            std::string_view method, std::string_view responseType);
    // The answer to a finished download: the record with the saved file's
    // entry, or why the download or the saving failed.
    static std::pair<PLDCommandStatus, Json> downloadRecord(const platform::HttpTransferResult& result,
                                                            DownloadDestination& destination,
                                                            const PLDFileSystemRegistry* fileSystems,
                                                            const std::string& path);
    void handleException(const std::string& message, const PLDInvokedUrlCommand& command);
    void addRequest(const Json& requestId, std::shared_ptr<platform::HttpTransfer> transfer);
    void removeRequest(const Json& requestId);

    std::shared_ptr<TrustState> trust_;
    // Installed on every request; reads `trust_` when a challenge arrives.
    std::shared_ptr<ChallengeHandler> challengeHandler_;
    // Installed on uploads: system evaluation, or pinning when pinned.
    std::shared_ptr<ChallengeHandler> uploadChallengeHandler_;
    // Running transfers by the page's request id (a number or a string).
    std::map<Json, std::shared_ptr<platform::HttpTransfer>> reqDict_;
    HttpClientEnvironment environment_;
};

}  // namespace pallad

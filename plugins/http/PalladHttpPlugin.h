#pragma once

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

    void startRequest(const PLDInvokedUrlCommand& command, std::string_view method, const ArgumentLayout& layout);
    // The status and record that answer a finished transfer.
    static std::pair<PLDCommandStatus, Json> responseRecord(const platform::HttpTransferResult& result,
                                                            std::string_view method, std::string_view responseType);
    void handleException(const std::string& message, const PLDInvokedUrlCommand& command);
    void addRequest(const Json& requestId, std::shared_ptr<platform::HttpTransfer> transfer);
    void removeRequest(const Json& requestId);

    std::shared_ptr<TrustState> trust_;
    // Installed on every request; reads `trust_` when a challenge arrives.
    std::shared_ptr<ChallengeHandler> challengeHandler_;
    // Running transfers by the page's request id (a number or a string).
    std::map<Json, std::shared_ptr<platform::HttpTransfer>> reqDict_;
    HttpClientEnvironment environment_;
};

}  // namespace pallad

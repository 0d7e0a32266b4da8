/*
 * Runs the page's HTTP commands: each action reads its arguments by an ArgumentLayout, builds a
 * request and hands it to the platform transport, and the completion turns the outcome into one
 * record for the page. startRequest(), uploadFiles() and downloadFile() differ in how body and
 * answer are handled, and meet in runTransfer(), which does the activity count, the table of
 * running transfers and the reply. Completions run on a background queue, so the table is changed
 * from there only through the main queue, while the trust settings sit behind a mutex because
 * handshakes read them on another thread.
 */
#include "PalladHttpPlugin.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include "DownloadDestination.h"
#include "HttpRequestBuilder.h"
#include "MultipartFormData.h"
#include "NetworkActivityCounter.h"
#include "PLDFile.h"
#include "ResponseSerializer.h"
#include "ResponseTextDecoding.h"
#include "core/PLDBundle.h"
#include "core/PLDCommandDelegate.h"
#include "core/PLDPluginResult.h"
#include "core/Preferences.h"
#include "base/MimeTypes.h"
#include "base/ScopeExit.h"
#include "base/TextCase.h"
#include "base/Utf8.h"
#include "platform/Platform.h"

namespace pallad {

namespace {

constexpr const char* kAbortedText = "Request was aborted";
constexpr const char* kDownloadFailedText = "There was an error downloading the file";
constexpr const char* kPartNotAddedText = "Could not add file to post body.";
constexpr double kDefaultRequestTimeout = 60;
// The preference that lifts (or lowers) the bound on a response body held in
// memory, in bytes.
constexpr const char* kMaximumResponseBytesKey = "HttpMaxResponseBytes";

// Collects what buildHttpRequest() is told about the application and device. A missing bundle key
// becomes an empty string, and without a main bundle the four bundle fields keep their defaults.
// The result is stored at initialization and not refreshed for each request.
HttpClientEnvironment environmentOfThisApplication() {
    HttpClientEnvironment environment;
    environment.preferredLanguages = preferredLanguagesFromEnvironment();
    if (const auto bundle = PLDBundle::mainBundle()) {
        environment.executableName = bundle->infoString("CFBundleExecutable").value_or("");
        environment.bundleIdentifier = bundle->infoString("CFBundleIdentifier").value_or("");
        environment.shortVersion = bundle->infoString("CFBundleShortVersionString").value_or("");
        environment.buildVersion = bundle->infoString("CFBundleVersion").value_or("");
    }
    const platform::DeviceDescription device = platform::application().device();
    environment.deviceModel = device.model;
    environment.systemVersion = device.systemVersion;
    environment.screenScale = device.screenScale;
    return environment;
}

// The bound the app's preferences set, or the transport's default when
// they set none of at least one byte.
std::uint64_t maximumResponseBytesIn(const Json& settings) {
    const double bytes = palladFloatSettingForKey(settings, kMaximumResponseBytesKey, 0);
    // Written as a negation so that NaN, for which every comparison is false, also takes the
    // default. A setting of 0.5 takes it too, while 1000.9 gives a bound of 1000 bytes.
    if (!(bytes >= 1)) return platform::kDefaultMaximumBodyBytes;
    // As a double, the largest 64-bit value rounds up to 2^64. Converting a double of that size or
    // more to the integer type is undefined, so the next line must compare with >= before it
    // casts.
    constexpr auto kLargest = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
    return bytes >= kLargest ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(bytes);
}

platform::HeaderList headerListOf(const HttpHeaderFields& fields) { return {fields.begin(), fields.end()}; }

// Copies the transport's status, URL and headers into the type the response serializers take; the
// body is passed to them separately.
HttpResponse responseOf(const platform::HttpTransferResponse& received) {
    HttpResponse response{received.statusCode, received.url, {}};
    for (const auto& [name, value] : received.headerFields) response.headerFields.set(name, value);
    return response;
}

}  // namespace

// The trust policy and client credential, replaced on the main thread and
// read by handshakes on the transfer thread.
class PalladHttpPlugin::TrustState {
public:
    // Hands out shared ownership, so a handshake can finish with the policy it took even when
    // setPolicy() replaces it meanwhile. The object is const, and a change always means a new one.
    std::shared_ptr<const SecurityPolicy> policy() const {
        std::lock_guard lock(mutex_);
        return policy_;
    }
    void setPolicy(SecurityPolicy policy) {
        // Built before the lock is taken, so that no handshake waits for the allocation.
        auto replacement = std::make_shared<const SecurityPolicy>(std::move(policy));
        std::lock_guard lock(mutex_);
        policy_ = std::move(replacement);
    }
    std::shared_ptr<const platform::ClientIdentity> credential() const {
        std::lock_guard lock(mutex_);
        return credential_;
    }
    // Null removes the credential; handshakes that already took the old one keep it alive.
    void setCredential(std::shared_ptr<const platform::ClientIdentity> credential) {
        std::lock_guard lock(mutex_);
        credential_ = std::move(credential);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const SecurityPolicy> policy_;
    std::shared_ptr<const platform::ClientIdentity> credential_;
};

// Answers a request's TLS challenges with the plugin's settings as they are
// when the challenge arrives. Uploads use only the pinning: without it the
// system judges the server for its host name, and no client certificate is
// offered.
class PalladHttpPlugin::ChallengeHandler final : public platform::TlsChallengeHandler {
public:
    enum class Scope { AllSettings, PinningOnly };

    ChallengeHandler(std::shared_ptr<TrustState> state, Scope scope) : state_(std::move(state)), scope_(scope) {}

    bool acceptServerTrust(platform::ServerTrust& trust, const std::string& host) override {
        // Taken once, so the mode test and the evaluation below see the same policy. It must not
        // be null, which pluginInitialize() ensures by setting a policy before it creates the
        // handlers.
        const auto policy = state_->policy();
        // Without pinning, an upload does not look at the policy's other flags, so the "nocheck"
        // mode has no effect on uploads. With pinning, uploads and other requests are judged
        // alike.
        if (scope_ == Scope::PinningOnly && policy->pinningMode == SSLPinningMode::None) {
            return trust.evaluate(host, nullptr);
        }
        return policy->evaluateServerTrust(trust, host);
    }
    std::shared_ptr<const platform::ClientIdentity> clientIdentity() override {
        return scope_ == Scope::AllSettings ? state_->credential() : nullptr;
    }

private:
    std::shared_ptr<TrustState> state_;
    Scope scope_;
};

PalladHttpPlugin::PalladHttpPlugin() : PLDPlugin(kClassName) {
    addAction("setServerTrustMode", &PalladHttpPlugin::setServerTrustMode);
    addAction("setClientAuthMode", &PalladHttpPlugin::setClientAuthMode);
    addAction("abort", &PalladHttpPlugin::abort);
    addAction("uploadFiles", &PalladHttpPlugin::uploadFiles);
    addAction("downloadFile", &PalladHttpPlugin::downloadFile);
    using Method = std::pair<const char*, const char*>;
    for (const auto& [action, method] : {Method{"post", "POST"}, Method{"put", "PUT"}, Method{"patch", "PATCH"}}) {
        // The capture copies a pointer to a string literal, which outlives both the loop and its
        // temporary list.
        addAction(action, [this, method = method](const PLDInvokedUrlCommand& command) {
            executeRequestWithData(command, method);
        });
    }
    for (const auto& [action, method] : {Method{"get", "GET"}, Method{"delete", "DELETE"}, Method{"head", "HEAD"},
                                         Method{"options", "OPTIONS"}}) {
        addAction(action, [this, method = method](const PLDInvokedUrlCommand& command) {
            executeRequestWithoutData(command, method);
        });
    }
}

// The order matters: both handlers copy the pointer to the trust state, so it must exist first,
// and the policy must be set before a handshake can ask for it. Initializing again starts with a
// new state that holds no client credential.
void PalladHttpPlugin::pluginInitialize() {
    trust_ = std::make_shared<TrustState>();
    trust_->setPolicy(SecurityPolicy::policyWithPinningMode(SSLPinningMode::None));
    challengeHandler_ = std::make_shared<ChallengeHandler>(trust_, ChallengeHandler::Scope::AllSettings);
    uploadChallengeHandler_ = std::make_shared<ChallengeHandler>(trust_, ChallengeHandler::Scope::PinningOnly);
    reqDict_.clear();
    environment_ = environmentOfThisApplication();
}

bool PalladHttpPlugin::hasClientCredential() const { return trust_->credential() != nullptr; }

// Builds a complete new policy for each known mode, so no flag of the earlier mode survives.
// "default" and "legacy" give the same policy. The change also reaches requests already started
// whose TLS challenge has yet to arrive, since the handlers ask for the policy at that moment.
void PalladHttpPlugin::setServerTrustMode(const PLDInvokedUrlCommand& command) {
    const std::string mode = command.argumentAtIndex(0, "", PLDArgumentKind::String).get<std::string>();
    if (mode == "default" || mode == "legacy" || mode == "nocheck" || mode == "pinned") {
        SecurityPolicy policy =
            SecurityPolicy::policyWithPinningMode(mode == "pinned" ? SSLPinningMode::Certificate : SSLPinningMode::None);
        // Only "nocheck" accepts invalid certificates and skips the domain name; "pinned" keeps
        // both checks and adds the certificate comparison mode.
        policy.allowInvalidCertificates = mode == "nocheck";
        policy.validatesDomainName = mode != "nocheck";
        trust_->setPolicy(std::move(policy));
    }
    commandDelegate()->sendPluginResult(PLDPluginResult::resultWithStatus(PLDCommandStatus_OK), command.callbackId());
}

// Keeps one credential for all later challenges of non-upload requests. Argument 1 is not read
// here; "buffer" takes the PKCS#12 bytes from argument 2 and their passphrase from argument 3.
void PalladHttpPlugin::setClientAuthMode(const PLDInvokedUrlCommand& command) {
    const std::string mode = command.argumentAtIndex(0, "", PLDArgumentKind::String).get<std::string>();
    PLDPluginResult result = PLDPluginResult::resultWithStatus(PLDCommandStatus_OK);
    if (mode == "none") {
        trust_->setCredential(nullptr);
    } else if (mode == "systemstore") {
        result = PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR,
                                                                  "mode 'systemstore' is not supported on iOS");
    } else if (mode == "buffer") {
        const Json buffer = command.argumentAtIndex(2, Bytes{}, PLDArgumentKind::ByteBuffer);
        const Json passphrase = command.argumentAtIndex(3, "", PLDArgumentKind::String);
        const auto& bytes = buffer.get_binary();
        auto identity = platform::http().importPkcs12(bytes, passphrase.get<std::string>());
        // The credential is replaced only after a successful import, so a wrong passphrase leaves
        // the earlier one in force.
        if (identity) {
            trust_->setCredential(std::move(identity));
        } else {
            result = PLDPluginResult::resultWithStatus(PLDCommandStatus_ERROR);
        }
    } else {
        // Not one of the three modes: a definite answer rather than silence.
        result = PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_ERROR,
                                                                  "mode '" + mode + "' is not supported");
    }
    commandDelegate()->sendPluginResult(result, command.callbackId());
}

// Only asks the transfer to cancel and reports whether the id was known. The entry stays in the
// table until the transfer's own completion removes it, and the aborted command gets its separate
// answer there. An unknown or already finished id is no error: the answer is OK with "aborted"
// false.
void PalladHttpPlugin::abort(const PLDInvokedUrlCommand& command) {
    // A missing id becomes null, the same key requestIdIn() gives a request that was sent without
    // one.
    const Json requestId = command.argumentAtIndex(0).value_or(nullptr);
    const auto found = reqDict_.find(requestId);
    const bool aborted = found != reqDict_.end();
    if (aborted) found->second->cancel();
    commandDelegate()->sendPluginResult(
        PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, Json{{"aborted", aborted}}),
        command.callbackId());
}

// Where a command keeps each argument; commands without a body lack the body
// and serializer and use the URL-encoded serializer.
struct PalladHttpPlugin::ArgumentLayout {
    // The fields are filled by position in the brace lists of the callers, so their order here
    // must match those lists.
    std::optional<std::size_t> body;
    std::optional<std::size_t> serializer;
    std::size_t headers;
    std::size_t requestTimeout;
    std::size_t followRedirect;
    std::optional<std::size_t> responseType;
    std::size_t requestId;

    // Absent, a flag reads as false and a response type as none (Base64).
    bool followsRedirects(const PLDInvokedUrlCommand& command) const {
        return command.argumentAtIndex(followRedirect, false, PLDArgumentKind::Boolean).get<bool>();
    }
    std::string responseTypeIn(const PLDInvokedUrlCommand& command) const {
        // A layout without this argument gives "text". That is the layout of downloadFile(), whose
        // answer does not ask for a response type.
        return responseType ? command.argumentAtIndex(*responseType, "", PLDArgumentKind::String).get<std::string>()
                            : "text";
    }
    Json requestIdIn(const PLDInvokedUrlCommand& command) const {
        return command.argumentAtIndex(requestId).value_or(nullptr);
    }
};

namespace {

// Takes the request by value and moves its parts out, so callers must finish the headers before
// they call this. Body stream, body sink and size bound are left for the callers and runTransfer()
// to set.
platform::HttpTransferRequest transferRequestOf(HttpRequest request, bool followRedirects,
                                                std::shared_ptr<platform::TlsChallengeHandler> handler) {
    platform::HttpTransferRequest transfer;
    transfer.method = std::move(request.method);
    transfer.url = request.url.absoluteString();
    transfer.headerFields = headerListOf(request.headerFields);
    transfer.body = std::move(request.body);
    transfer.timeoutInterval = request.timeoutInterval;
    transfer.followRedirects = followRedirects;
    transfer.challengeHandler = std::move(handler);
    return transfer;
}

// The file part for `fileURL`, or nothing when the text is not a "file" URL
// or names no readable regular file.
struct FilePart {
    std::shared_ptr<const ReadableFile> file;
    std::string fileName;
};
// Opens the file at once rather than at sending time, so that an unreadable file is known before
// the request starts.
std::optional<FilePart> filePartAt(const URL& fileURL) {
    if (!fileURL.isFileURL()) return std::nullopt;
    const std::string path = fileURL.path();
    auto file = ReadableFile::open(path);
    if (!file) return std::nullopt;
    return FilePart{std::move(file), lastPathComponent(path)};
}

// The record for failures with local files, in uploads and downloads alike. The 500 is set here
// and does not come from the server.
std::pair<PLDCommandStatus, Json> failedWith500(std::string text) {
    return {PLDCommandStatus_ERROR, Json{{"status", 500}, {"error", std::move(text)}}};
}

}  // namespace

void PalladHttpPlugin::executeRequestWithData(const PLDInvokedUrlCommand& command, std::string_view method) {
    // Body 1, serializer 2, headers 3, timeout 5, redirects 6, response type 7 and request id 8.
    // Argument 4 is not read, and the URL is always argument 0.
    startRequest(command, method, ArgumentLayout{1, 2, 3, 5, 6, 7, 8});
}

void PalladHttpPlugin::executeRequestWithoutData(const PLDInvokedUrlCommand& command, std::string_view method) {
    // Without body and serializer the other arguments move down by two: headers 1, timeout 3,
    // redirects 4, response type 5 and request id 6, with argument 2 not read.
    startRequest(command, method, ArgumentLayout{std::nullopt, std::nullopt, 1, 3, 4, 5, 6});
}

// Collects the options and lets buildHttpRequest() check them. When that fails, the page has
// already been answered through handleException(), so a caller that gets nothing must return
// without sending a second result.
std::optional<HttpRequest> PalladHttpPlugin::requestOf(const PLDInvokedUrlCommand& command, std::string_view method,
                                                       const ArgumentLayout& layout) {
    HttpRequestOptions options;
    options.method = std::string(method);
    options.url = command.argumentAtIndex(0, "", PLDArgumentKind::String).get<std::string>();
    // Without a serializer argument the option keeps its own default, which is not the same as
    // passing "default".
    if (layout.serializer) {
        options.serializerName =
            command.argumentAtIndex(*layout.serializer, "default", PLDArgumentKind::String).get<std::string>();
    }
    if (layout.body) options.bodyData = command.argumentAtIndex(*layout.body).value_or(nullptr);
    options.headers = command.argumentAtIndex(layout.headers).value_or(nullptr);
    options.requestTimeout =
        command.argumentAtIndex(layout.requestTimeout, kDefaultRequestTimeout, PLDArgumentKind::Number).get<double>();
    auto built = buildHttpRequest(options, environment_);
    if (!built) {
        handleException(built.error().message, command);
        return std::nullopt;
    }
    return std::move(built.value());
}

void PalladHttpPlugin::startRequest(const PLDInvokedUrlCommand& command, std::string_view method,
                                    const ArgumentLayout& layout) {
    auto request = requestOf(command, method, layout);
    if (!request) return;
    // The answer runs after this method has returned, so it owns copies of the method and response
    // type instead of referring to the command.
    runTransfer(command, layout.requestIdIn(command),
                transferRequestOf(std::move(*request), layout.followsRedirects(command), challengeHandler_),
                [method = std::string(method), responseType = layout.responseTypeIn(command)](
                    const platform::HttpTransferResult& result) { return responseRecord(result, method, responseType); });
}

// Checks and opens all files before anything is sent, and answers the command itself when one of
// them cannot be used. The method is always POST.
void PalladHttpPlugin::uploadFiles(const PLDInvokedUrlCommand& command) {
    // Headers 1, timeout 5, redirects 6, response type 7 and request id 8. Arguments 2 and 3 hold
    // the file URLs and part names, and argument 4 is not read.
    const ArgumentLayout layout{std::nullopt, std::nullopt, 1, 5, 6, 7, 8};
    auto request = requestOf(command, "POST", layout);
    if (!request) return;
    const Json fileURLs = command.argumentAtIndex(2).value_or(Json::array());
    const Json names = command.argumentAtIndex(3).value_or(Json::array());
    if (!fileURLs.is_array() || !names.is_array()) {
        handleException("the file URLs and the part names must be arrays", command);
        return;
    }
    MultipartFormData form(makeMultipartBoundary());
    bool allAdded = true;
    for (std::size_t i = 0; i < fileURLs.size(); ++i) {
        const std::string position = "file " + std::to_string(i);
        const auto fileURL = fileURLs[i].is_string() ? URL::parse(fileURLs[i].get<std::string>()) : std::nullopt;
        if (!fileURL) {
            handleException("the URL of " + position + " does not parse", command);
            return;
        }
        // The two arrays are matched by index. Names beyond the last file URL are ignored, but
        // each URL needs a name.
        if (i >= names.size() || !names[i].is_string()) {
            handleException(position + " has no part name", command);
            return;
        }
        auto part = filePartAt(*fileURL);
        if (!part) {
            // The loop goes on, so a malformed entry further down still gets its own message. If
            // file 0 cannot be read and file 1 has no name, the page gets "file 1 has no part
            // name" with status -1, not the 500 below.
            allAdded = false;
            continue;
        }
        const auto mimeType = mimeTypeForExtension(pathExtension(part->fileName));
        form.appendPartWithFile(std::move(part->file), names[i].get<std::string>(), part->fileName,
                                mimeType.value_or("application/octet-stream"));
    }
    // Nothing is sent when a file is missing: the page has its answer, and
    // the server gets no upload that lacks some of its files.
    if (!allAdded) {
        auto [status, record] = failedWith500(kPartNotAddedText);
        commandDelegate()->sendPluginResult(PLDPluginResult::resultWithStatusMessageAsDictionary(status, std::move(record)),
                                            command.callbackId());
        return;
    }

    std::shared_ptr<platform::HttpBodyStream> body;
    // With no files the POST goes out without a body stream and keeps the headers it was built
    // with.
    if (!form.empty()) {
        body = form.bodyStream();
        // The length comes from the stream that will be sent, and must be set before
        // transferRequestOf() moves the headers out of the request.
        setMultipartHeaderFields(*request, form, body->size());
    }
    auto transfer = transferRequestOf(std::move(*request), layout.followsRedirects(command), uploadChallengeHandler_);
    transfer.bodyStream = std::move(body);
    runTransfer(command, layout.requestIdIn(command), std::move(transfer),
                [responseType = layout.responseTypeIn(command)](const platform::HttpTransferResult& result) {
                    return responseRecord(result, "POST", responseType);
                });
}

void PalladHttpPlugin::downloadFile(const PLDInvokedUrlCommand& command) {
    // Headers 1, timeout 4, redirects 5 and request id 6, with no response type. Argument 2 is the
    // target path, and argument 3 is not read.
    const ArgumentLayout layout{std::nullopt, std::nullopt, 1, 4, 5, std::nullopt, 6};
    auto request = requestOf(command, "GET", layout);
    if (!request) return;
    // A plain path, also after "file://" (nothing is percent-decoded).
    std::string path = command.argumentAtIndex(2, "", PLDArgumentKind::String).get<std::string>();
    if (path.starts_with("file://")) path.erase(0, 7);
    // Shared by the transfer, which writes the body to it, and by the answer, which commits or
    // discards it once the transfer has ended.
    auto destination = std::make_shared<DownloadDestination>(path);
    auto transfer = transferRequestOf(std::move(*request), layout.followsRedirects(command), challengeHandler_);
    transfer.bodySink = destination;
    // The file plugin's file systems describe the saved file. It is found by
    // its class, whatever feature name the configuration gives it, and its
    // registry is safe to read from the background queue.
    auto files = commandInstanceOfClass<PLDFile>(*commandDelegate());
    runTransfer(command, layout.requestIdIn(command), std::move(transfer),
                [destination, fileSystems = files ? files->fileSystemRegistry() : nullptr,
                 path](const platform::HttpTransferResult& result) {
                    return downloadRecord(result, *destination, fileSystems.get(), path);
                });
}

// Decides what becomes of the received bytes: they are kept only when the transfer had no error
// and the status is from 200 to 299. Every other outcome discards them and reports an error.
std::pair<PLDCommandStatus, Json> PalladHttpPlugin::downloadRecord(const platform::HttpTransferResult& result,
                                                                   DownloadDestination& destination,
                                                                   const PLDFileSystemRegistry* fileSystems,
                                                                   const std::string& path) {
    const auto& response = result.response;
    const bool succeeded = !result.error && response && response->statusCode >= 200 && response->statusCode <= 299;
    if (!succeeded) {
        destination.discard();
        // A failure of the destination itself is reported before anything the transfer says, so
        // that its own text reaches the page.
        if (const auto& failure = destination.failure()) return failedWith500(*failure);
        // Borrowed for its choice of status, URL and headers. The data is dropped and the text
        // replaced, so a cancelled download keeps status -8 but carries the general download
        // message.
        auto [status, record] = responseRecord(result, "GET", "arraybuffer");
        record.erase("data");
        record["error"] = kDownloadFailedText;
        return {status, std::move(record)};
    }
    // Must come before the success record, which describes the saved file. If it fails, even a 200
    // from the server is answered with status 500.
    if (auto failure = destination.commit()) return failedWith500(*failure);
    Json record{{"status", response->statusCode},
                {"url", response->url},
                {"headers", copyHeaderFields(response->headerFields)}};
    // Without the file plugin there is no registry, and "file" is null although the download
    // succeeded.
    record["file"] = fileSystems ? fileSystems->entryForLocalPath(path, false) : Json(nullptr);
    return {PLDCommandStatus_OK, std::move(record)};
}

// The common end of all request commands. What differs between them is in the answer, which turns
// the finished transfer into a status and a record on the background queue.
void PalladHttpPlugin::runTransfer(const PLDInvokedUrlCommand& command, const Json& requestId,
                                   platform::HttpTransferRequest request, Answer answer) {
    if (auto delegate = commandDelegate()) request.maximumBodyBytes = maximumResponseBytesIn(delegate->settings());
    // Raised before the start, because the completion may run on its queue before start() returns.
    // A stop that came first would be ignored at zero, and the count would then stay one too high.
    NetworkActivityCounter::shared().startActivity();
    // Runs on the background queue, so that neither the body conversion nor
    // the encoding of the result for the page holds up the main thread. The
    // table entry is removed on the main thread first; the result, sent from
    // here, reaches the page after that.
    auto completed = [weak = weak_from_this(), reply = resultSender(command), requestId,
                      answer = std::move(answer)](platform::HttpTransferResult result) {
        // The count goes down once the answer is sent, or however answering fails.
        const ScopeExit endActivity([] { NetworkActivityCounter::shared().stopActivity(); });
        auto [status, record] = answer(result);
        // The body is in the record now: it need not live on beside the
        // record's text for the page while that is written.
        std::vector<std::uint8_t>().swap(result.body);
        // The plugin is held weakly, so a running transfer does not keep it alive. If it is gone
        // by then, only the table removal is dropped, while the reply below is still made.
        platform::mainQueue().post("http.request-ended", [weak, requestId] {
            if (auto plugin = std::static_pointer_cast<PalladHttpPlugin>(weak.lock())) plugin->removeRequest(requestId);
        });
        reply(PLDPluginResult::resultWithStatusMessageAsDictionary(status, std::move(record)));
    };
    // The transfer is entered in the table after it has started. Even one that ends at once is
    // entered before it is removed, because the removal is posted to the main queue, behind the
    // command now running there.
    addRequest(requestId, platform::http().start(std::move(request), std::move(completed)));
}

// Builds the record in two steps: first what the server sent, then the data or the error. With a
// timeout before any response it is only status -4 and the error text; with a timeout after a 200
// header it keeps status 200 and the URL and headers, yet the command fails.
std::pair<PLDCommandStatus, Json> PalladHttpPlugin::responseRecord(const platform::HttpTransferResult& result,
                                                                   std::string_view method,
                                                                   std::string_view responseType) {
    Json record = Json::object();
    const auto& response = result.response;
    const auto& error = result.error;
    std::optional<ResponseConversion> conversion;
    // A body cut short by an error is not converted. A result without an error must bring a
    // response, as it is dereferenced here.
    if (!error) {
        conversion =
            responseSerializerForType(responseType)->responseObjectForResponse(responseOf(*response), result.body);
    }
    if (response) {
        record["url"] = response->url;
        record["headers"] = copyHeaderFields(response->headerFields);
        record["status"] = response->statusCode;
    }
    if (conversion && conversion->accepted) {
        // A HEAD answer has no body to report, so "data" is left out there, as it is when the
        // conversion yields no object.
        if (method != "HEAD" && conversion->responseObject) record["data"] = std::move(*conversion->responseObject);
        return {PLDCommandStatus_OK, std::move(record)};
    }
    if (error && error->kind == platform::HttpTransferErrorKind::Cancelled) {
        // An abort takes precedence over a status the server had already sent, so the page sees -8
        // even when the headers had arrived.
        record["status"] = -8;
        record["error"] = kAbortedText;
    } else if (conversion && conversion->errorText) {
        // The transfer itself succeeded here but the response was not accepted, so the status
        // stays the server's.
        record["error"] = std::move(*conversion->errorText);
    } else if (error) {
        // With a response, "status" stays the server's; the error text still
        // says why the transfer failed. A body past the bound is no answer
        // of the server's, whatever the status that came before it.
        if (!response || error->kind == platform::HttpTransferErrorKind::BodyTooLarge) {
            // For a body past the bound this replaces, say, the server's 200 with -1.
            record["status"] = getStatusCode(*error);
        }
        record["error"] = error->description;
    }
    return {PLDCommandStatus_ERROR, std::move(record)};
}

// Answers a command that failed before a transfer was started. Callers must return afterwards,
// since this is the command's one result.
void PalladHttpPlugin::handleException(const std::string& message, const PLDInvokedUrlCommand& command) {
    commandDelegate()->sendPluginResult(
        PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus_ERROR,
                                                             Json{{"error", message}, {"status", -1}}),
        command.callbackId());
}

void PalladHttpPlugin::addRequest(const Json& requestId, std::shared_ptr<platform::HttpTransfer> transfer) {
    // Keeps the handle under the page's id, which is how abort() finds it.
    reqDict_[requestId] = std::move(transfer);
}

// Erasing an id that is no longer in the table does nothing.
void PalladHttpPlugin::removeRequest(const Json& requestId) { reqDict_.erase(requestId); }

// Maps transport errors to the negative codes the page receives, which cannot be confused with
// HTTP statuses. responseRecord() sets -8 for a cancelled transfer itself, so the two places must
// agree.
int PalladHttpPlugin::getStatusCode(const platform::HttpTransferError& error) {
    using Kind = platform::HttpTransferErrorKind;
    switch (error.kind) {
        case Kind::Tls:
            return -2;
        case Kind::HostNotFound:
            return -3;
        case Kind::TimedOut:
            return -4;
        case Kind::UnsupportedURL:
            return -5;
        case Kind::NotConnected:
            return -6;
        case Kind::Cancelled:
            return -8;
        // Listed instead of a default label, so that a compiler can warn when a new kind is not
        // handled here.
        case Kind::Other:
        case Kind::BodyTooLarge:
            break;
    }
    return -1;
}

namespace {

// Header bytes that are not UTF-8 are read as ISO-8859-1, as HTTP long
// allowed: one such field must not cost the page the whole record.
std::string headerText(const std::string& bytes) {
    // Text that is already UTF-8, plain ASCII included, is returned unchanged, so only the
    // remaining values are reinterpreted.
    if (isValidUtf8(bytes)) return bytes;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // A lone byte E9 is not valid UTF-8; read as ISO-8859-1 it is é, which goes into the record as
    // the two bytes C3 A9.
    return decodeResponseData({data, bytes.size()},
                              ResponseCharset{ResponseCharset::Kind::Known, TextEncoding::ISOLatin1})
        .value_or("");
}

}  // namespace

Json PalladHttpPlugin::copyHeaderFields(const platform::HeaderList& fields) {
    Json copy = Json::object();
    // Names are put in lower case so that the page can look them up whatever spelling the server
    // used. If two fields then have the same name, the later value replaces the earlier one.
    for (const auto& [name, value] : fields) copy[headerText(lowercased(name))] = headerText(value);
    return copy;
}

}  // namespace pallad

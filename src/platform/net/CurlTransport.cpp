/*
 * Runs HTTP transfers on one thread that drives a libcurl multi handle. start() puts a Transfer in
 * the shared Loop's incoming list and wakes the thread, which prepares an easy handle for it,
 * collects headers and body through C callbacks, and hands the result to the completion on a
 * background queue. Callers touch a transfer only through its cancel flag and its counting; the
 * easy handle and the response belong to the transfer thread. stop() sets a flag under the Loop's
 * mutex and joins the thread.
 */
#include "platform/net/CurlTransport.h"

#include "base/TextCase.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/CBoundary.h"
#include "platform/Platform.h"
#include "platform/net/OpenSslClientIdentity.h"
#include "platform/net/TlsHandshakeHooks.h"

namespace pallad::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Limits the time without any traffic, not the length of the whole transfer.
constexpr double kDefaultTimeoutSeconds = 60;
constexpr long kMaximumRedirects = 16;
// The longest the transfer thread sleeps before it looks at idle transfers.
constexpr int kLongestWaitMilliseconds = 1000;
constexpr long kStreamedBufferBytes = 256 * 1024;
// What a write or header callback answers to fail the transfer: a count that
// differs from any piece, the empty one included.
constexpr std::size_t kWriteFailed = CURL_WRITEFUNC_ERROR;

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrlHolder = std::unique_ptr<CURLU, CurlUrlFree>;

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlTextHolder = std::unique_ptr<char, CurlFree>;

// A failed connection is told apart by the system's error number: ENETUNREACH and ENETDOWN mean
// the machine has no network, while a refused connection stays Other.
HttpTransferErrorKind errorKindOf(CURLcode code, long osError) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpTransferErrorKind::HostNotFound;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpTransferErrorKind::TimedOut;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpTransferErrorKind::UnsupportedURL;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return HttpTransferErrorKind::Tls;
        case CURLE_COULDNT_CONNECT:
            return osError == ENETUNREACH || osError == ENETDOWN ? HttpTransferErrorKind::NotConnected
                                                                 : HttpTransferErrorKind::Other;
        default:
            return HttpTransferErrorKind::Other;
    }
}

// The host a URL names, without the brackets of an IPv6 literal.
std::string hostOf(const char* url) {
    const CurlUrlHolder parsed(curl_url());
    char* part = nullptr;
    if (!url || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) {
        return {};
    }
    const CurlTextHolder held(part);
    std::string_view host(part);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::string(host);
}

// Whether a URL names its scheme: libcurl would otherwise guess one.
bool namesAScheme(const std::string& url) {
    // Without flags curl_url_set() refuses "example.com/a". Passing here does not mean the scheme
    // is supported: prepare() limits transfers to http and https.
    const CurlUrlHolder parsed(curl_url());
    return curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
}

bool hasField(const HeaderList& fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& field) { return equalsIgnoringCase(field.first, name); });
}

}  // namespace

// State shared by the transport, its thread and the transfers. `mutex` guards `incoming` and
// `stopping`; `running` is atomic because cancel() and runningTransfers() use it without the lock.
// The multi handle belongs to the transfer thread, apart from the wake-up. Transfers hold the Loop
// weakly, so one kept by its caller does not keep the Loop alive.
struct CurlTransport::Loop {
    explicit Loop(std::filesystem::path trustStore) : multi(curl_multi_init()), systemTrust(std::move(trustStore)) {}
    ~Loop() { curl_multi_cleanup(multi); }

    // Callable from any thread. A wake-up sent while the thread is not polling makes its next poll
    // return at once, so none is lost.
    void wake() { curl_multi_wakeup(multi); }

    CURLM* multi;
    SystemTrustStore systemTrust;
    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> incoming;
    bool stopping = false;
    std::atomic<std::size_t> running{0};
};

// One request, from queueing to completion. Its shared owners are the caller, the incoming list
// and the transfer thread, so it outlives a caller that drops it early.
class CurlTransport::Transfer final : public HttpTransfer {
public:
    // longLived_ reads request_, which must therefore stay declared before it.
    Transfer(std::weak_ptr<Loop> loop, HttpTransferRequest request, std::function<void(HttpTransferResult)> completion)
        : request_(std::move(request)),
          completion_(std::move(completion)),
          loop_(std::move(loop)),
          longLived_(request_.longLived) {}

    ~Transfer() override { release(); }

    void cancel() override {
        // Set before the wake-up, so that the woken thread finds it. The transfer is ended there
        // and not here, as libcurl may be using the handle at this moment.
        cancelRequested_ = true;
        if (auto loop = loop_.lock()) {
            if (longLived_) countAsRunning(*loop);
            loop->wake();
        }
    }

    // A transfer counts among the running ones from its start to its end; a
    // long-lived one only from its cancellation, whichever thread gets there
    // first.
    void countStarted(Loop& loop) {
        if (!longLived_) countAsRunning(loop);
    }

    void countEnded(Loop& loop) {
        // Only a transfer that was counted takes its count back. A long-lived one that ends
        // without a cancel goes from No straight to Ended and leaves the number alone.
        if (counted_.exchange(Counted::Ended) == Counted::Yes) --loop.running;
    }

    // Everything below runs on the transfer thread.

    bool cancelRequested() const { return cancelRequested_; }
    const std::string& url() const { return request_.url; }

    // Sets up the easy handle; false when libcurl refuses the request.
    bool prepare(Loop& loop) {
        easy_ = curl_easy_init();
        if (!easy_) return false;
        system_ = &loop.systemTrust;
        // The idle clock starts here, so time spent in the incoming list does not count.
        lastActivity_ = SteadyClock::now();
        // No time-out given (zero, negative, not a number) is the default;
        // a longer one than the clock holds is the longest a timer waits.
        const double timeout = request_.timeoutInterval;
        idleLimit_ = std::chrono::duration<double>(timeout > 0 ? timerSeconds(timeout) : kDefaultTimeoutSeconds);

        // Lets the transfer thread find the Transfer that a finished easy handle belongs to.
        curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
        curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects get the same limit, so a server cannot send a transfer on to a file: URL.
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals for its time-outs, which does not go together with
        // several threads.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        // libcurl writes to this buffer as long as the handle exists, which is why it is a member.
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, request_.followRedirects ? 1L : 0L);
        curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaximumRedirects);
        // A connection of its own for every transfer, and a full handshake.
        curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy_, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        // The server's chain is judged by the handshake hooks instead.
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onTlsContext);
        curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, this);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeaderLine);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
        // Progress reporting is off by default; without this onProgress() would not be called.
        curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
        // Bodies that stream to a file move in bigger pieces.
        if (request_.bodySink) curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kStreamedBufferBytes);
        setMethodAndBody();
        setHeaderFields();
        return true;
    }

    CURL* easy() const { return easy_; }

    // Measured from the last traffic: with a limit of 60 seconds a download may take an hour, as
    // long as no pause in it exceeds a minute.
    bool idleTooLong(SteadyClock::time_point now) const { return now - lastActivity_ > idleLimit_; }

    SteadyClock::duration idleTimeLeft(SteadyClock::time_point now) const {
        return std::chrono::duration_cast<SteadyClock::duration>(idleLimit_) - (now - lastActivity_);
    }

    // The result of the ended transfer: libcurl's code, or an error of our
    // own (time-out, cancellation) that ended it first.
    HttpTransferResult takeResult(CURLcode code, std::optional<HttpTransferError> ownError) {
        HttpTransferResult result;
        // Let go here, not when the last owner of the transfer does.
        std::vector<std::uint8_t> body = std::move(body_);
        // Without a status line there is no response to report. A body over the bound is left out,
        // but the status and fields of its response are still given.
        if (headSeen_) {
            result.response = response(std::move(fields_));
            if (!bodyTooLarge_) result.body = std::move(body);
        }
        // The order matters: an error of our own comes with a code that says nothing about it, and
        // an oversized body reaches libcurl as a mere write failure, whose text would hide the
        // real cause.
        if (ownError) {
            result.error = std::move(ownError);
        } else if (bodyTooLarge_) {
            result.error = HttpTransferError{HttpTransferErrorKind::BodyTooLarge,
                                             "The response was too large: more than " +
                                                 std::to_string(request_.maximumBodyBytes) + " bytes"};
        } else if (code != CURLE_OK) {
            long osError = 0;
            curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osError);
            // The buffer stays empty for some failures; the general text for the code stands in
            // then.
            result.error = HttpTransferError{errorKindOf(code, osError),
                                             errorText_[0] ? errorText_ : curl_easy_strerror(code)};
        } else if (!headSeen_) {
            result.error = HttpTransferError{HttpTransferErrorKind::Other, "The server sent no response"};
        }
        return result;
    }

    void complete(HttpTransferResult result) {
        if (!completion_) return;
        // Run on the background queue so that a slow completion does not hold up the other
        // transfers on this thread.
        backgroundQueue().dispatch("http.transfer-finished",
                                   [completion = std::move(completion_), result = std::move(result)]() mutable {
                                       completion(std::move(result));
                                   });
    }

    void release() {
        // The handle goes before the header list, since libcurl uses the list without copying it.
        // Clearing both pointers lets the destructor call this again after the transfer thread
        // has.
        if (easy_) curl_easy_cleanup(easy_);
        easy_ = nullptr;
        curl_slist_free_all(headerList_);
        headerList_ = nullptr;
    }

private:
    // Moves only forward, from No to Yes or Ended and from Yes to Ended, so a late cancel cannot
    // bring an ended transfer back into the count.
    enum class Counted { No, Yes, Ended };

    // Counted once: a second cancel, or one after the end, takes back its
    // count.
    void countAsRunning(Loop& loop) {
        // Raised before the state changes. The other way round, countEnded() on another thread
        // could see Yes and lower the number first, taking an unsigned 0 to its largest value.
        ++loop.running;
        auto expected = Counted::No;
        if (!counted_.compare_exchange_strong(expected, Counted::Yes)) --loop.running;
    }

    HttpTransferResponse response(HeaderList fields) const {
        long status = 0;
        char* url = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        // After redirects this is the address of the last request, not the one asked for. The text
        // belongs to the easy handle, so it is copied into the response.
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
        return {static_cast<int>(status), url ? url : "", std::move(fields)};
    }

    void setMethodAndBody() {
        const std::string& method = request_.method;
        if (method == "GET") {
            // GET and HEAD return early: a body in the request is not used for them.
            curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
            return;
        }
        if (method == "HEAD") {
            curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
            return;
        }
        // POST the plain way, so that a 301 to 303 continues as GET.
        if (method == "POST") {
            curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        } else {
            curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (const auto& stream = request_.bodyStream) {
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(stream->size()));
            curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &Transfer::onReadBody);
            curl_easy_setopt(easy_, CURLOPT_READDATA, this);
            curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, &Transfer::onRewindBody);
            curl_easy_setopt(easy_, CURLOPT_SEEKDATA, this);
        } else if (method == "POST" || method == "PUT" || method == "PATCH" || !request_.body.empty()) {
            // The size is given because the body may contain zero bytes, at which libcurl would
            // otherwise stop. The bytes are not copied, so request_ must stay unchanged until the
            // handle is released.
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body.data());
        }
    }

    void setHeaderFields() {
        for (const auto& [name, value] : request_.headerFields) {
            // "Name;" is libcurl's way of sending a field with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            headerList_ = curl_slist_append(headerList_, line.c_str());
        }
        // No "Expect: 100-continue" round trip, and no form content type that
        // the request did not ask for.
        headerList_ = curl_slist_append(headerList_, "Expect:");
        if (!hasField(request_.headerFields, "Content-Type")) {
            headerList_ = curl_slist_append(headerList_, "Content-Type:");
        }
        // Compressed bodies arrive decoded, unless the page negotiates itself.
        if (!hasField(request_.headerFields, "Accept-Encoding")) curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    }

    void touch() { lastActivity_ = SteadyClock::now(); }

    // The C callbacks below answer libcurl's own failure value when what
    // they call throws; libcurl then ends the transfer with an error.

    static CURLcode onTlsContext(CURL* easy, void* context, void* self) noexcept {
        return guardCallback("TLS context", CURLE_ABORTED_BY_CALLBACK, [=] {
            auto& transfer = *static_cast<Transfer*>(self);
            char* url = nullptr;
            // Asked anew for a TLS connection, since a redirect may have led to another host than
            // the request named; the hooks must get the host of this connection.
            curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
            installTlsHandshakeHooks(static_cast<SSL_CTX*>(context), hostOf(url), transfer.request_.challengeHandler,
                                     *transfer.system_);
            return CURLE_OK;
        });
    }

    static size_t onHeaderLine(char* data, size_t size, size_t count, void* self) noexcept {
        return guardCallback("response header", kWriteFailed, [=] {
            auto& transfer = *static_cast<Transfer*>(self);
            const std::string_view raw(data, size * count);
            transfer.touch();
            transfer.addHeaderLine(raw);
            // Any count other than the full length makes libcurl fail the transfer.
            return raw.size();
        });
    }

    void addHeaderLine(std::string_view raw) {
        std::string_view line = raw;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // A new response (after an interim one or a redirect followed).
            headSeen_ = true;
            // Keeps only the last response's fields: those of a 302 that is followed are gone once
            // the status line of the next response arrives.
            fields_.clear();
            body_.clear();
            return;
        }
        if (line.empty()) return;
        // A line that starts with a blank continues the field before it and is joined to that
        // value with one space.
        if ((line.front() == ' ' || line.front() == '\t') && !fields_.empty()) {
            fields_.back().second += " ";
            fields_.back().second += trimmedBlanks(line, true);
            return;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view name = trimmedBlanks(line.substr(0, colon), true);
        const std::string_view value = trimmedBlanks(line.substr(colon + 1), true);
        auto existing = std::find_if(fields_.begin(), fields_.end(), [&](const auto& field) {
            return equalsIgnoringCase(field.first, name);
        });
        // Repeated fields become one, under the first spelling: "Vary: a" followed by "vary: b" is
        // kept as "Vary: a, b".
        if (existing == fields_.end()) {
            fields_.emplace_back(std::string(name), std::string(value));
        } else {
            existing->second += ", ";
            existing->second += value;
        }
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) noexcept {
        return guardCallback("response body", kWriteFailed, [=] {
            auto& transfer = *static_cast<Transfer*>(self);
            const std::size_t length = size * count;
            transfer.touch();
            if (const auto& sink = transfer.request_.bodySink) {
                // libcurl passes on no body of a redirect it follows: the
                // first bytes are the final response's.
                if (!transfer.bodyBegun_) {
                    transfer.bodyBegun_ = true;
                    // The sink gets a copy of the fields, because takeResult() still needs them at
                    // the end. It can refuse the response here, before any byte is written.
                    if (!sink->begin(transfer.response(transfer.fields_))) return kWriteFailed;
                }
                long status = 0;
                curl_easy_getinfo(transfer.easy_, CURLINFO_RESPONSE_CODE, &status);
                const bool taken =
                    sink->write(static_cast<int>(status), {reinterpret_cast<const std::uint8_t*>(data), length});
                return taken ? length : kWriteFailed;
            }
            return transfer.keepBody({reinterpret_cast<const std::uint8_t*>(data), length}) ? length : kWriteFailed;
        });
    }

    // Adds to the body held in memory; false past its bound.
    bool keepBody(std::span<const std::uint8_t> bytes) {
        // Subtracting on this side cannot wrap, as the held body never exceeds the bound, and it
        // avoids a sum that could overflow. With a bound of 100 and 90 bytes held, 10 more fit and
        // 11 fail without being added.
        if (bytes.size() > request_.maximumBodyBytes - body_.size()) {
            bodyTooLarge_ = true;
            return false;
        }
        if (body_.empty()) {
            // The whole body at once where its length is known, rather than
            // growing by doubling, which holds the old buffer and one twice
            // its size. A compressed body's length is only a start.
            curl_off_t announced = -1;
            curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            // The length is -1 when unknown. It comes from the server, so the bound also caps what
            // is reserved.
            if (announced > 0) {
                body_.reserve(static_cast<std::size_t>(
                    std::min<std::uint64_t>(static_cast<std::uint64_t>(announced), request_.maximumBodyBytes)));
            }
        }
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        return true;
    }

    static size_t onReadBody(char* buffer, size_t size, size_t count, void* self) noexcept {
        return guardCallback("request body", static_cast<size_t>(CURL_READFUNC_ABORT), [=]() -> size_t {
            auto& transfer = *static_cast<Transfer*>(self);
            const auto read =
                transfer.request_.bodyStream->read({reinterpret_cast<std::uint8_t*>(buffer), size * count});
            // A failed read aborts the transfer; a read of 0 bytes tells libcurl that the body has
            // ended.
            if (!read) return CURL_READFUNC_ABORT;
            transfer.touch();
            return *read;
        });
    }

    static int onRewindBody(void* self, curl_off_t offset, int origin) noexcept {
        return guardCallback("request body rewind", CURL_SEEKFUNC_FAIL, [=] {
            auto& transfer = *static_cast<Transfer*>(self);
            // libcurl rewinds when it has to send the body again, as after some redirects. Only a
            // return to the very start can be served; anything else is answered as not seekable.
            if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
            return transfer.request_.bodyStream->rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
        });
    }

    // Only counts and a clock reading: nothing here can throw.
    static int onProgress(void* self, curl_off_t downloaded, curl_off_t, curl_off_t uploaded, curl_off_t) noexcept {
        auto& transfer = *static_cast<Transfer*>(self);
        // libcurl also calls this while nothing moves, so only changed counts restart the idle
        // clock. Uploads are noticed this way too.
        if (downloaded != transfer.downloaded_ || uploaded != transfer.uploaded_) {
            transfer.downloaded_ = downloaded;
            transfer.uploaded_ = uploaded;
            transfer.touch();
        }
        return 0;
    }

    HttpTransferRequest request_;
    std::function<void(HttpTransferResult)> completion_;
    std::weak_ptr<Loop> loop_;
    std::atomic<bool> cancelRequested_{false};
    const bool longLived_;
    std::atomic<Counted> counted_{Counted::No};

    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    SystemTrustStore* system_ = nullptr;
    char errorText_[CURL_ERROR_SIZE] = {};
    SteadyClock::time_point lastActivity_;
    std::chrono::duration<double> idleLimit_{kDefaultTimeoutSeconds};
    curl_off_t downloaded_ = 0;
    curl_off_t uploaded_ = 0;
    bool headSeen_ = false;
    bool bodyBegun_ = false;
    bool bodyTooLarge_ = false;
    HeaderList fields_;
    std::vector<std::uint8_t> body_;
};

namespace {

// The transfer thread: adds new transfers, drives libcurl, and ends
// transfers that finished, were cancelled or sat idle too long.
void runTransfers(const std::shared_ptr<CurlTransport::Loop>& loop) {
    using Transfer = CurlTransport::Transfer;
    // The transfers under way, used by this thread alone and so without a lock.
    std::vector<std::shared_ptr<Transfer>> active;

    auto end = [&](const std::shared_ptr<Transfer>& transfer, CURLcode code,
                   std::optional<HttpTransferError> ownError) {
        // The steps depend on each other: the handle leaves the multi before it is freed, and
        // takeResult() reads from it before release(). The count drops last, so that once it
        // reaches 0 the completion has already been queued.
        curl_multi_remove_handle(loop->multi, transfer->easy());
        HttpTransferResult result = transfer->takeResult(code, std::move(ownError));
        transfer->release();
        transfer->complete(std::move(result));
        std::erase(active, transfer);
        transfer->countEnded(*loop);
    };

    for (;;) {
        std::vector<std::shared_ptr<Transfer>> arrived;
        bool stopping;
        {
            std::lock_guard lock(loop->mutex);
            // The lock is held just for the swap, so start() does not wait for network work.
            arrived.swap(loop->incoming);
            stopping = loop->stopping;
        }
        // Transfers that arrived together with the stop are dropped without a completion.
        if (stopping) break;
        for (auto& transfer : arrived) {
            active.push_back(transfer);
            if (!namesAScheme(transfer->url())) {
                // No easy handle exists yet. Passing an error of our own keeps takeResult() from
                // asking a null handle for details.
                end(transfer, CURLE_UNSUPPORTED_PROTOCOL,
                    HttpTransferError{HttpTransferErrorKind::UnsupportedURL, "unsupported URL"});
            } else if (!transfer->prepare(*loop) || curl_multi_add_handle(loop->multi, transfer->easy()) != CURLM_OK) {
                end(transfer, CURLE_FAILED_INIT, HttpTransferError{HttpTransferErrorKind::Other,
                                                                   "The transfer could not be started"});
            }
        }

        int stillRunning = 0;
        curl_multi_perform(loop->multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(loop->multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* owner = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
            // Copied out first, because the message is no longer valid once end() removes the
            // handle from the multi.
            const CURLcode code = message->data.result;
            auto found = std::find_if(active.begin(), active.end(),
                                      [&](const auto& transfer) { return transfer.get() == owner; });
            // Needs a shared pointer of its own: `found` points into `active`, and end() erases
            // that element while still using the transfer.
            if (found != active.end()) end(std::shared_ptr<Transfer>(*found), code, std::nullopt);
        }

        const auto now = SteadyClock::now();
        auto wait = std::chrono::milliseconds(kLongestWaitMilliseconds);
        // Walks a copy, since end() erases from `active`.
        for (const auto& transfer : std::vector(active)) {
            if (transfer->cancelRequested()) {
                end(transfer, CURLE_OK, HttpTransferError{HttpTransferErrorKind::Cancelled, "cancelled"});
            } else if (transfer->idleTooLong(now)) {
                end(transfer, CURLE_OK, HttpTransferError{HttpTransferErrorKind::TimedOut, "The request timed out."});
            } else {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer->idleTimeLeft(now));
                // Shortens the sleep to the nearest idle limit: 250 ms left gives 250, 15 s left
                // stays at 1000. At least 1 ms keeps the loop from spinning when exactly nothing
                // is left.
                wait = std::clamp(left, std::chrono::milliseconds(1), wait);
            }
        }
        // Returns early on socket activity or a wake-up, so new transfers and cancellations do not
        // wait for the time to run out.
        curl_multi_poll(loop->multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }

    // Handles are freed here while the multi still exists, as callers may hold their transfers
    // beyond it. The completions of these transfers are not called.
    for (const auto& transfer : active) {
        curl_multi_remove_handle(loop->multi, transfer->easy());
        transfer->release();
    }
}

}  // namespace

CurlTransport::CurlTransport() : CurlTransport(Settings{}) {}

CurlTransport::CurlTransport(Settings settings) : settings_(std::move(settings)) {}

CurlTransport::Loop* CurlTransport::loop() {
    // libcurl, its thread and the trust store wait for the first transfer, so
    // an application that makes none pays nothing at start-up.
    std::call_once(started_, [this] {
        // Shared by all transports of the process, since libcurl's global set-up has to happen
        // once, before its other functions are used.
        static std::once_flag initialized;
        std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        loop_ = std::make_shared<Loop>(settings_.systemTrustStore);
        // The thread holds its own reference to the Loop, so the Loop lasts as long as the thread
        // runs.
        thread_ = std::thread([loop = loop_] { runTransfers(loop); });
    });
    return loop_.get();
}

CurlTransport::~CurlTransport() { stop(); }

void CurlTransport::stop() {
    // A transport stopped before its first transfer never starts its thread.
    std::call_once(started_, [] {});
    if (!loop_) return;
    {
        std::lock_guard lock(loop_->mutex);
        // Set under the lock that start() takes, so no transfer can enter the list afterwards.
        loop_->stopping = true;
    }
    loop_->wake();
    // A second stop() finds the thread already joined and does nothing more.
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<HttpTransfer> CurlTransport::start(HttpTransferRequest request,
                                                   std::function<void(HttpTransferResult)> completion) {
    Loop* running = loop();
    auto transfer = std::make_shared<Transfer>(loop_, std::move(request), std::move(completion));
    // After a stop the caller still gets a transfer, but it does not run and its completion is not
    // called.
    if (!running) return transfer;
    {
        std::lock_guard lock(running->mutex);
        if (running->stopping) return transfer;
        // Counted before the thread can see it; otherwise it might end first and then be counted.
        transfer->countStarted(*running);
        running->incoming.push_back(transfer);
    }
    running->wake();
    return transfer;
}

std::shared_ptr<const ClientIdentity> CurlTransport::importPkcs12(std::span<const std::uint8_t> data,
                                                                  const std::string& passphrase) {
    return importPkcs12Identity(data, passphrase);
}

// Is 0 before the first transfer. Long-lived transfers show up only between their cancellation and
// their end.
std::size_t CurlTransport::runningTransfers() const { return loop_ ? loop_->running.load() : 0; }

}  // namespace pallad::platform

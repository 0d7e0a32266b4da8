#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pallad::platform {

using DerCertificate = std::vector<std::uint8_t>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The certificate chain a server presented in one TLS handshake. Used on the
// transfer thread while the handshake waits for a verdict.
class ServerTrust {
public:
    virtual ~ServerTrust() = default;
    // Evaluates the chain. With `host`, the server certificate must also be
    // valid for that host (TLS server policy); without, only the basic X.509
    // chain rules apply. With `anchors` null the system's trusted roots are
    // the anchors; otherwise exactly those DER certificates are, and any of
    // them may end the chain. True when the chain is trusted.
    virtual bool evaluate(const std::optional<std::string>& host, const std::vector<DerCertificate>* anchors) = 0;
    // The chain of the last successful evaluation in DER, leaf first (before
    // one, the chain as presented).
    virtual std::vector<DerCertificate> certificateChain() const = 0;
};

// A private key with its certificate and the further certificates of its
// chain, held in memory only.
class ClientIdentity {
public:
    virtual ~ClientIdentity() = default;
};

// Answers the TLS challenges of a transfer: whether to trust the server and
// which identity to present when the server asks for one. Called on the
// transfer thread during the handshake; implementations must be thread-safe.
class TlsChallengeHandler {
public:
    virtual ~TlsChallengeHandler() = default;
    // False rejects the server and fails the transfer with a TLS error.
    virtual bool acceptServerTrust(ServerTrust& trust, const std::string& host) = 0;
    // The identity to present, or null to present none.
    virtual std::shared_ptr<const ClientIdentity> clientIdentity() = 0;
};

// A request body read piece by piece while it is sent, so that large files
// never sit in memory whole. Read on the transfer thread.
class HttpBodyStream {
public:
    virtual ~HttpBodyStream() = default;
    // The number of bytes the stream gives from its start to its end.
    virtual std::uint64_t size() const = 0;
    // Fills `into` with the next bytes; 0 at the end; nothing when the
    // source failed, which fails the transfer.
    virtual std::optional<std::size_t> read(std::span<std::uint8_t> into) = 0;
    // Starts again from the first byte, for a redirect that resends the
    // body; false when that is impossible.
    virtual bool rewind() = 0;
};

struct HttpTransferResponse;

// Takes the body of a response in place of memory, as it arrives. Called on
// the transfer thread.
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;
    // The head of the response whose body follows, before its first bytes
    // (not called for a response without a body); false stops the transfer,
    // which then fails. For a sink that must see the fields, such as the
    // content type, before it takes any of the body.
    virtual bool begin(const HttpTransferResponse& /*head*/) { return true; }
    // The next bytes of the body of the response with `statusCode`; false
    // stops the transfer, which then fails.
    virtual bool write(int statusCode, std::span<const std::uint8_t> bytes) = 0;
};

// 256 MiB: far above any sane answer of an API, and still a body whose
// Base64 and script text a desktop holds.
inline constexpr std::uint64_t kDefaultMaximumBodyBytes = std::uint64_t{256} << 20;

struct HttpTransferRequest {
    std::string method;
    std::string url;
    HeaderList headerFields;
    std::vector<std::uint8_t> body;
    // When set, the body is read from here instead of `body`.
    std::shared_ptr<HttpBodyStream> bodyStream;
    // When set, the response body goes here and the result's body stays
    // empty.
    std::shared_ptr<HttpBodySink> bodySink;
    // The most bytes of body, after any content decoding, held in memory
    // for the result: the first byte past them stops the transfer with a
    // BodyTooLarge error, so that a small compressed answer cannot inflate
    // without end. A body sink takes its bytes unbounded.
    std::uint64_t maximumBodyBytes = kDefaultMaximumBodyBytes;
    // Seconds without any progress before it times out: 60 unless above 0, at most kLongestTimerSeconds.
    double timeoutInterval = 60;
    // A stream that stays open (server-sent events): not counted among
    // runningTransfers() while it runs, so that waiting for transfers to
    // settle does not wait for it. Once cancelled it counts until it has
    // ended, so that waiting sees its last callbacks and its completion.
    bool longLived = false;
    bool followRedirects = true;
    // Null: the server must be trusted by the system's roots for its host
    // name, and no client certificate is presented.
    std::shared_ptr<TlsChallengeHandler> challengeHandler;
};

// The classes of transport failure the page can tell apart.
enum class HttpTransferErrorKind {
    Other,
    Tls,
    HostNotFound,
    TimedOut,
    UnsupportedURL,
    NotConnected,
    Cancelled,
    // The body passed the request's maximumBodyBytes.
    BodyTooLarge
};

struct HttpTransferError {
    HttpTransferErrorKind kind = HttpTransferErrorKind::Other;
    std::string description;
};

struct HttpTransferResponse {
    int statusCode = 0;
    // Absolute, after any redirects followed.
    std::string url;
    // Fields of the final response; repeated fields joined with ", ".
    HeaderList headerFields;
};

// How a transfer ended: a response, an error, or a response and then an
// error (the transfer failed or was cancelled after the head arrived).
struct HttpTransferResult {
    std::optional<HttpTransferResponse> response;
    std::vector<std::uint8_t> body;
    std::optional<HttpTransferError> error;
};

class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    // Ends the transfer if it is still running; it then completes with a
    // Cancelled error. Callable from any thread.
    virtual void cancel() = 0;
};

// The HTTP client: every transfer on a fresh connection, without cookies or
// caching, run on the transport's own thread.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Starts a transfer and returns at once. `completion` runs exactly once,
    // on the background queue, when the transfer has ended.
    virtual std::shared_ptr<HttpTransfer> start(HttpTransferRequest request,
                                                std::function<void(HttpTransferResult)> completion) = 0;
    // Reads a PKCS#12 identity; null when the data is damaged or the pass
    // phrase is wrong.
    virtual std::shared_ptr<const ClientIdentity> importPkcs12(std::span<const std::uint8_t> data,
                                                               const std::string& passphrase) = 0;
    // Transfers started and not yet completed, long-lived ones only once
    // cancelled.
    virtual std::size_t runningTransfers() const = 0;
};

}  // namespace pallad::platform

/*
 * Runs transfers against local servers with streams, sinks and challenge handlers that throw, and
 * checks that each exception ends as an error of its own transfer. The failing classes are handed
 * over in the request, so they are called from inside the transport while the transfer runs. Each
 * case then looks at two things: the kind of error in the result, and a log line that carries the
 * exception's text. Body failures count as Other, handshake failures as Tls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "plugins/http/HttpPluginFixture.h"

// What libcurl and OpenSSL call back into: bodies, trust and identity. Code
// there that throws must fail its transfer, not the process.

namespace pallad::test {
namespace {

using platform::HttpTransferErrorKind;
using platform::HttpTransferRequest;
using platform::HttpTransferResult;

class CurlTransportCallbacks : public HttpPluginTest {
protected:
    // Starts one transfer and returns its result. The callback writes into a local, so it has to
    // run before settle() returns; if it has not, value() throws and the test fails instead of
    // going on with an empty result.
    HttpTransferResult transferToEnd(HttpTransferRequest request) {
        std::optional<HttpTransferResult> result;
        transport->start(std::move(request), [&result](HttpTransferResult ended) { result = std::move(ended); });
        settle();
        return result.value();
    }
};

// Gives "body" and throws where the case says.
class FailingStream final : public platform::HttpBodyStream {
public:
    enum class Failure { Read, Rewind };
    explicit FailingStream(Failure failure) : failure_(failure) {}

    // The length of "body", which read() relies on as its end.
    std::uint64_t size() const override { return 4; }
    std::optional<std::size_t> read(std::span<std::uint8_t> into) override {
        if (failure_ == Failure::Read) throw std::runtime_error("disk gone");
        // Never more than the room given or the bytes left: with room for 3, the reads give 3,
        // then 1, then 0.
        const std::size_t count = std::min(into.size(), static_cast<std::size_t>(4 - offset_));
        std::memcpy(into.data(), "body" + offset_, count);
        offset_ += count;
        return count;
    }
    // Throws whichever failure was chosen. Failure::Rewind differs in that read() works, so the
    // body can be sent once before the redirect asks for it again.
    bool rewind() override { throw std::runtime_error("cannot seek"); }

private:
    Failure failure_;
    std::size_t offset_ = 0;
};

class FailingSink final : public platform::HttpBodySink {
public:
    bool write(int, std::span<const std::uint8_t>) override { throw std::runtime_error("disk full"); }
};

TEST_F(CurlTransportCallbacks, ABodyStreamOrSinkThatThrowsFailsItsTransfer) {
    // "/redirect" sends the request on to "/" with its body, which needs
    // the stream rewound.
    auto server = plainServer([](const ReceivedRequest& request) {
        ServerResponse response;
        if (request.target == "/redirect") {
            // 307 keeps the method and the body. After a 302, libcurl would by default turn the
            // POST into a GET, and the rewind would not be needed.
            response.status = 307;
            response.reason = "Temporary Redirect";
            response.headers = {{"Location", "/"}};
        } else {
            response.body = "answer";
        }
        return response;
    });
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        std::shared_ptr<platform::HttpBodyStream> stream;
        std::shared_ptr<platform::HttpBodySink> sink;
        const char* logged;
    };
    const Case cases[] = {
        {"sink", "GET", "/", nullptr, std::make_shared<FailingSink>(), "response body failed: disk full"},
        {"read", "POST", "/", std::make_shared<FailingStream>(FailingStream::Failure::Read), nullptr,
         "request body failed: disk gone"},
        {"rewind", "POST", "/redirect", std::make_shared<FailingStream>(FailingStream::Failure::Rewind), nullptr,
         "request body rewind failed: cannot seek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTransferRequest request;
        request.method = c.method;
        request.url = server->url(c.path);
        request.bodyStream = c.stream;
        request.bodySink = c.sink;
        // An exception that escaped the transport's callbacks would not get this far: the result
        // must come back as an ordinary value.
        const HttpTransferResult result = transferToEnd(std::move(request));
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->kind, HttpTransferErrorKind::Other);
        EXPECT_TRUE(logs->contains(c.logged)) << ::testing::PrintToString(logs->lines());
    }
}

// Accepts every server and presents no identity, except that it throws from
// the challenge the case names.
class FailingChallengeHandler final : public platform::TlsChallengeHandler {
public:
    explicit FailingChallengeHandler(bool inServerTrust) : inServerTrust_(inServerTrust) {}

    // Accepting the server in the other case matters: a refusal here would end the handshake for
    // that reason, and the identity's failure would go untested.
    bool acceptServerTrust(platform::ServerTrust&, const std::string&) override {
        if (inServerTrust_) throw std::runtime_error("judge gone");
        return true;
    }
    std::shared_ptr<const platform::ClientIdentity> clientIdentity() override {
        if (!inServerTrust_) throw std::runtime_error("key store locked");
        return nullptr;
    }

private:
    bool inServerTrust_;
};

TEST_F(CurlTransportCallbacks, AChallengeHandlerThatThrowsRefusesTheHandshake) {
    // One server takes both rounds, so the count of its requests at the end covers both.
    auto server = tlsServer(TestPki::shared().localhostLeaf(), {}, true);
    for (const bool inServerTrust : {true, false}) {
        SCOPED_TRACE(inServerTrust ? "server trust" : "client identity");
        HttpTransferRequest request;
        request.method = "GET";
        request.url = server->url();
        request.challengeHandler = std::make_shared<FailingChallengeHandler>(inServerTrust);
        const HttpTransferResult result = transferToEnd(std::move(request));
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->kind, HttpTransferErrorKind::Tls);
        // The handshake failed, so there can be no HTTP response, not even a partial one.
        EXPECT_FALSE(result.response.has_value());
        EXPECT_TRUE(logs->contains(inServerTrust ? "TLS server trust failed: judge gone"
                                                 : "TLS client identity failed: key store locked"))
            << ::testing::PrintToString(logs->lines());
    }
    // Neither round may let its request out: an exception in the handler has to stop the
    // connection before any HTTP is sent.
    EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace pallad::test

/*
 * Drives the plugin's commands as a page does, with argument arrays, against loopback servers, and
 * checks the bytes the server got as well as the record the page gets back. withoutBody() and
 * withBody() lay out the arguments, call() sends them and returns the result, and recordOf() gives
 * its fields. A test that has to act while a request runs uses send(), keeps the callback id and
 * asks resultFor() later. HTTP answers keep their own status in the record, while failures of the
 * transfer itself have a negative one.
 */
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "HttpPluginFixture.h"

namespace pallad::test {
namespace {

// get:, delete:, head:, options: arguments.
Json withoutBody(const std::string& url, Json headers = Json::object(), std::string responseType = "text",
                 bool followRedirect = true, double requestTimeout = 10, Json requestId = "r1") {
    // Seven arguments, read by position. Tests that need a shorter list write the array
    // themselves, as the missing ones at the end have defaults of their own.
    return Json::array({url, headers, 0, requestTimeout, followRedirect, responseType, requestId});
}

// post:, put:, patch: arguments.
Json withBody(const std::string& url, Json body, const std::string& serializer, Json headers = Json::object(),
              std::string responseType = "text") {
    // The body and its serializer come between the URL and the headers, which makes nine
    // arguments; a later test tells the two layouts apart by that number.
    return Json::array({url, body, serializer, headers, 0, 10, true, responseType, "r1"});
}

ServerResponse answer(int status, std::string body, HeaderList headers = {}) {
    ServerResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Status";
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

using HttpPluginCommands = HttpPluginTest;

TEST_F(HttpPluginCommands, EachMethodReachesTheServerWithTheDefaultHeaders) {
    auto server = plainServer([](const ReceivedRequest&) { return answer(200, "done"); });
    struct Case {
        std::string action;
        std::string method;
        bool hasBody;
    };
    for (const Case& c : {Case{"get", "GET", false}, Case{"delete", "DELETE", false}, Case{"head", "HEAD", false},
                          Case{"options", "OPTIONS", false}, Case{"post", "POST", true}, Case{"put", "PUT", true},
                          Case{"patch", "PATCH", true}}) {
        SCOPED_TRACE(c.action);
        const std::string url = server->url("/items/7?q=1");
        const Json headers = {{"X-Trace", "abc"}};
        auto result = call(c.action, c.hasBody ? withBody(url, {{"a", "1"}}, "urlencoded", headers)
                                               : withoutBody(url, headers));
        EXPECT_EQ(result.status(), PLDCommandStatus_OK);
        // call() has returned, so the last request the server recorded is the one just made. This
        // takes a copy, which later requests do not change.
        const ReceivedRequest received = server->requests().back();
        EXPECT_EQ(received.method, c.method);
        EXPECT_EQ(received.target, "/items/7?q=1");
        EXPECT_EQ(received.header("X-Trace"), "abc");
        EXPECT_TRUE(received.header("User-Agent").has_value());
        // The body {"a": "1"} goes out as "a=1"; methods without a body send none at all.
        EXPECT_EQ(received.body, c.hasBody ? "a=1" : "");
        const Json record = recordOf(result);
        EXPECT_EQ(record["status"], 200);
        EXPECT_EQ(record["url"], url);
        // The server gives the same answer to every method, but a HEAD answer has no body, so its
        // record has no "data" key, not even an empty one.
        EXPECT_EQ(record.contains("data"), c.method != "HEAD") << record.dump();
    }
}

TEST_F(HttpPluginCommands, EachSerializerPutsItsBytesOnTheWire) {
    auto server = plainServer([](const ReceivedRequest&) { return answer(200, ""); });
    struct Case {
        std::string serializer;
        Json body;
        std::string contentType;
        std::string wire;
    };
    // The raw case has a NUL as its first byte, so its expected text is built with an explicit
    // length of 3.
    const Case cases[] = {
        {"urlencoded", {{"b", "x y"}, {"a", {1, 2}}}, "application/x-www-form-urlencoded", "a%5B%5D=1&a%5B%5D=2&b=x%20y"},
        {"json", {{"k", {true, nullptr}}}, "application/json", R"({"k":[true,null]})"},
        {"utf8", {{"text", "grüß"}}, "text/plain; charset=utf-8", "grüß"},
        {"raw", PLDPluginResult::messageFromArrayBuffer(std::vector<std::uint8_t>{0, 255, 10}), "application/octet-stream",
         std::string("\0\xff\n", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serializer);
        EXPECT_EQ(call("post", withBody(server->url(), c.body, c.serializer)).status(), PLDCommandStatus_OK);
        const ReceivedRequest received = server->requests().back();
        // Finding the type at position 0 means the header starts with it, which leaves room for a
        // parameter such as a charset. A missing header reads as "" and fails.
        EXPECT_EQ(received.header("Content-Type").value_or("").rfind(c.contentType, 0), 0u)
            << received.header("Content-Type").value_or("");
        EXPECT_EQ(received.body, c.wire);
        // Counted in bytes: "grüß" is four letters but six bytes in UTF-8.
        EXPECT_EQ(received.header("Content-Length"), std::to_string(c.wire.size()));
    }

    // Kept out of the table because the boundary is new for each request; the expected body can be
    // put together only after reading it from the header. "aGVsbG8=" is "hello".
    const Json parts = {{"buffers", {"aGVsbG8="}},
                        {"names", {"greeting"}},
                        {"fileNames", {"hi.txt"}},
                        {"types", {"text/plain"}}};
    EXPECT_EQ(call("post", withBody(server->url(), parts, "multipart")).status(), PLDCommandStatus_OK);
    const ReceivedRequest received = server->requests().back();
    const std::string contentType = received.header("Content-Type").value_or("");
    ASSERT_EQ(contentType.rfind("multipart/form-data; boundary=", 0), 0u) << contentType;
    const std::string boundary = contentType.substr(contentType.find('=') + 1);
    EXPECT_EQ(received.body, "--" + boundary +
                                 "\r\nContent-Disposition: form-data; name=\"greeting\"; filename=\"hi.txt\"\r\n"
                                 "Content-Type: text/plain\r\n\r\nhello\r\n--" +
                                 boundary + "--\r\n");
    EXPECT_EQ(received.header("Content-Length"), std::to_string(received.body.size()));
}

TEST_F(HttpPluginCommands, PageHeadersReplaceDefaultsAndResponseHeaderNamesAreLowerCase) {
    // The two X-Multi headers differ in case alone. They count as the same name, and their values
    // are joined in the order they came.
    auto server = plainServer([](const ReceivedRequest&) {
        return answer(200, "{\"a\": 1}", {{"Content-Type", "application/json"}, {"X-Multi", "1"}, {"x-multi", "2"},
                                                          {"X-Latin", "caf\xe9"}});
    });
    // Written in lower case by the page, it still replaces the default User-Agent, as header names
    // are matched without regard to case.
    auto result = call("get", withoutBody(server->url(), {{"user-agent", "PageAgent/1"}}, "json"));
    const ReceivedRequest received = server->requests().back();
    EXPECT_EQ(received.header("User-Agent"), "PageAgent/1");
    EXPECT_EQ(received.head.find("Expect:"), std::string::npos);
    const Json record = recordOf(result);
    EXPECT_EQ(record["headers"]["content-type"], "application/json");
    EXPECT_EQ(record["headers"]["x-multi"], "1, 2");
    EXPECT_EQ(record["headers"]["x-latin"], "caf\u00e9");  // bytes that are not UTF-8 read as ISO-8859-1
    EXPECT_FALSE(record["headers"].contains("Content-Type"));
    EXPECT_EQ(record["data"], "{\"a\": 1}");  // "json" hands back the text unparsed
}

TEST_F(HttpPluginCommands, AnErrorStatusCarriesTheBodyAsTextInEveryResponseType) {
    auto server = plainServer([](const ReceivedRequest&) { return answer(404, "no such thing"); });
    // The body of an error goes under "error" as readable text even when the page asked for binary
    // data, and "data" is left out.
    for (const std::string type : {"text", "json", "arraybuffer", "blob"}) {
        SCOPED_TRACE(type);
        auto result = call("get", withoutBody(server->url("/missing"), Json::object(), type));
        EXPECT_EQ(result.status(), PLDCommandStatus_ERROR);
        const Json record = recordOf(result);
        EXPECT_EQ(record["status"], 404);
        EXPECT_EQ(record["error"], "no such thing");
        EXPECT_EQ(record["url"], server->url("/missing"));
        EXPECT_TRUE(record["headers"].is_object());
        EXPECT_FALSE(record.contains("data"));
    }
}

TEST_F(HttpPluginCommands, OtherResponseTypesGiveTheBodyAsBase64) {
    // The bytes 01 02 FF make exactly one Base64 group, "AQL/", with no padding. The last byte is
    // not valid UTF-8, so this could not have passed as text.
    auto server = plainServer([](const ReceivedRequest&) { return answer(200, std::string("\x01\x02\xff", 3)); });
    EXPECT_EQ(recordOf(call("get", withoutBody(server->url(), Json::object(), "arraybuffer")))["data"], "AQL/");
    // Arguments that stop before the response type: no type, so Base64.
    EXPECT_EQ(recordOf(call("get", Json::array({server->url(), Json::object(), 0, 10, true})))["data"], "AQL/");
}

TEST_F(HttpPluginCommands, RedirectsAreFollowedOnlyWhenAsked) {
    std::unique_ptr<LoopbackHttpServer> server;
    server = plainServer([&](const ReceivedRequest& request) {
        if (request.target == "/old") return answer(302, "moved", {{"Location", "/new"}});
        return answer(200, "arrived");
    });
    const Json followed = recordOf(call("get", withoutBody(server->url("/old"))));
    EXPECT_EQ(followed["status"], 200);
    // The record names the address that finally answered, not the one the page asked for.
    EXPECT_EQ(followed["url"], server->url("/new"));
    EXPECT_EQ(followed["data"], "arrived");

    auto stopped = call("get", withoutBody(server->url("/old"), Json::object(), "text", false));
    // A redirect that is not followed counts as an error status like any other outside the
    // successful ones, but the page still gets the location and can act on it.
    EXPECT_EQ(stopped.status(), PLDCommandStatus_ERROR);
    EXPECT_EQ(recordOf(stopped)["status"], 302);
    EXPECT_EQ(recordOf(stopped)["headers"]["location"], "/new");
    // Arguments that stop before the flag: it reads as false.
    EXPECT_EQ(recordOf(call("get", Json::array({server->url("/old"), Json::object()})))["status"], 302);
}

TEST_F(HttpPluginCommands, TextIsDecodedByItsDeclaredCharset) {
    struct Case {
        std::string contentType;
        std::string body;
        std::optional<std::string> text;  // nothing: undecodable
    };
    // The same byte E9 is "é" when the server declares ISO-8859-1 and undecodable when it declares
    // UTF-8. Without a declaration, valid UTF-8 is read as such.
    const Case cases[] = {
        {"text/plain; charset=iso-8859-1", "caf\xe9", "café"},
        {"text/plain", "caf\xc3\xa9", "café"},
        {"text/plain; charset=utf-8", "caf\xe9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        auto server = plainServer([&](const ReceivedRequest&) { return answer(200, c.body, {{"Content-Type", c.contentType}}); });
        auto result = call("get", withoutBody(server->url()));
        const Json record = recordOf(result);
        // The status stays 200 even when the text cannot be decoded: the server did answer. Only
        // the result's own status and the "error" field tell of the failure.
        EXPECT_EQ(record["status"], 200);
        if (c.text) {
            EXPECT_EQ(result.status(), PLDCommandStatus_OK);
            EXPECT_EQ(record["data"], *c.text);
        } else {
            EXPECT_EQ(result.status(), PLDCommandStatus_ERROR);
            EXPECT_EQ(record["error"], "Could not decode response data due to invalid or unknown charset encoding");
        }
    }
}

TEST_F(HttpPluginCommands, AStallingServerTimesOut) {
    ServerResponse slow = answer(200, "late");
    // A hundred times the 0.3 s allowed below, so the timeout is what ends the request.
    slow.delayBeforeHead = 30;
    auto server = plainServer([&](const ReceivedRequest&) { return slow; });
    auto result = call("get", withoutBody(server->url(), Json::object(), "text", true, 0.3));
    EXPECT_EQ(result.status(), PLDCommandStatus_ERROR);
    const Json record = recordOf(result);
    EXPECT_EQ(record["status"], -4);
    EXPECT_TRUE(record["error"].is_string());
    // No response head came before the timeout, so there is no address to report.
    EXPECT_FALSE(record.contains("url"));
}

// Whatever the page gives as a timeout, the transfer keeps it within what
// its clock holds: no time-out (zero, negative, not a number) is the default
// of 60 s, a longer one than 24 days is 24 days. Either way a server that
// answers after a moment is waited for.
TEST_F(HttpPluginCommands, AnyTimeoutThePageGivesKeepsWithinTheClock) {
    ServerResponse late = answer(200, "late");
    late.delayBeforeHead = 0.2;
    auto server = plainServer([&](const ReceivedRequest&) { return late; });
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Values beyond what an integer clock can hold, the infinities, zero, negatives and
    // not-a-number. If one of them turned into a very short timeout, the answer after 0.2 s would
    // come too late and the check on the data would fail.
    for (const double timeout : {1e308, std::numeric_limits<double>::max(), kInfinity, 1e10, -kInfinity, -1e308,
                                 -5.0, 0.0, std::nan("")}) {
        SCOPED_TRACE(timeout);
        auto result = call("get", withoutBody(server->url(), Json::object(), "text", true, timeout));
        EXPECT_EQ(result.status(), PLDCommandStatus_OK);
        EXPECT_EQ(recordOf(result)["data"], "late");
    }
}

TEST_F(HttpPluginCommands, AbortEndsARunningRequestOnItsOwnCallback) {
    // The server stalls only once its write of far more than the socket
    // buffers hold went through, that is once the client has read the head:
    // then the record carries it.
    constexpr std::size_t kBeforeStall = 64 << 20;
    ServerResponse partial;
    partial.sharedBody = std::make_shared<const std::string>(kBeforeStall + 1, 'x');
    partial.stallAfterBodyBytes = kBeforeStall;
    auto server = plainServer([&](const ReceivedRequest&) { return partial; });
    const std::string request = send("get", withoutBody(server->url(), Json::object(), "text", true, 30, 42));
    // Up to 6000 waits of 5 ms, about 30 seconds. The check after the loop fails the test if the
    // server never got as far as stalling.
    for (int i = 0; i < 6000 && server->stalledResponses() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server->stalledResponses(), 1u);

    // The answer to abort comes at once; the request's own answer follows.
    EXPECT_EQ(recordOf(resultFor(send("abort", Json::array({7})))), (Json{{"aborted", false}}));
    EXPECT_EQ(recordOf(resultFor(send("abort", Json::array({42})))), (Json{{"aborted", true}}));
    // Only now may the aborted request's own result be asked for; it arrives on the callback id
    // kept from send(), apart from the answers to the aborts.
    settle();
    auto aborted = resultFor(request);
    EXPECT_EQ(aborted.status(), PLDCommandStatus_ERROR);
    const Json record = recordOf(aborted);
    EXPECT_EQ(record["status"], -8);
    EXPECT_EQ(record["error"], "Request was aborted");
    // The head had been received before the abort, so the address is known. Transfers that fail
    // earlier have no "url".
    EXPECT_EQ(record["url"], server->url());
    EXPECT_EQ(plugin->runningRequests(), 0u);
    // Gone from the table: a second abort finds nothing.
    EXPECT_EQ(recordOf(call("abort", Json::array({42}))), (Json{{"aborted", false}}));
}

TEST_F(HttpPluginCommands, TransportFailuresMapToNegativeStatuses) {
    // A port held by a socket that never listens: connections are refused,
    // and no other program can take the port meanwhile.
    const BoundPort refusing;
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    struct Case {
        std::string url;
        int status;
    };
    // The name ".invalid" is reserved and never resolves, which gives -3. A refused connection
    // gives -1. A scheme that is not HTTP and an address with no scheme at all both give -5.
    for (const Case& c : {Case{"https://no-such-host.invalid/", -3}, Case{refusedUrl, -1},
                          Case{"ftp://localhost/file", -5}, Case{"localhost/file", -5}}) {
        SCOPED_TRACE(c.url);
        auto result = call("get", withoutBody(c.url));
        EXPECT_EQ(result.status(), PLDCommandStatus_ERROR);
        const Json record = recordOf(result);
        EXPECT_EQ(record["status"], c.status);
        EXPECT_TRUE(record["error"].is_string());
        // Nothing answered, so neither an address nor headers may appear in the record.
        EXPECT_FALSE(record.contains("url"));
        EXPECT_FALSE(record.contains("headers"));
    }
}

TEST_F(HttpPluginCommands, ARequestThatCannotBeBuiltAnswersStatusMinusOne) {
    // An address that does not parse, an empty one, a utf8 body whose text is a number, and a
    // header value with a line break, which would otherwise add a second header to the request.
    for (const Json& arguments : {withoutBody("not a url"), withoutBody(""), withBody("http://localhost/", {{"text", 5}}, "utf8"),
                                  withoutBody("http://localhost/", {{"X-Bad", "a\r\nInjected: 1"}})}) {
        SCOPED_TRACE(arguments.dump());
        // Of the two helpers only withBody() makes nine arguments, so the size picks the command
        // that reads them in the right order.
        auto result = call(arguments.size() == 9 ? "post" : "get", arguments);
        EXPECT_EQ(result.status(), PLDCommandStatus_ERROR);
        const Json record = recordOf(result);
        EXPECT_EQ(record["status"], -1);
        EXPECT_TRUE(record["error"].is_string());
    }
    // A request that was never built must not stay in the table of running ones, where an abort
    // could still find its id.
    EXPECT_EQ(plugin->runningRequests(), 0u);
}

}  // namespace
}  // namespace pallad::test

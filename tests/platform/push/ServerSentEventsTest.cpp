/*
 * Checks the event stream reader in two layers: the parser, which turns bytes into events, and the
 * source, which keeps a connection open and hands deliveries to the main thread. Parser cases are
 * tables, each fed in several slicings. Source tests pair a loopback server, which answers in real
 * time, with a simulated main loop whose virtual clock makes reconnect waits instant. They follow
 * the source by the labels of the tasks it posts to that loop, so a test first waits for the end
 * of a stream to be seen and only then advances the clock.
 */
#include "platform/push/ServerSentEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/ScopeExit.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/LoopbackHttpServer.h"
#include "support/SimEventually.h"

namespace pallad::platform::push {

// GoogleTest finds this by argument-dependent lookup, so it must sit in the event's own namespace
// and not in the unnamed one below. PrintToString escapes line ends and NUL, which keeps a failed
// comparison readable.
void PrintTo(const ServerSentEvent& event, std::ostream* out) {
    *out << "{id " << ::testing::PrintToString(event.id) << ", type " << ::testing::PrintToString(event.type)
         << ", data " << ::testing::PrintToString(event.data) << "}";
}

namespace {

using namespace std::string_literals;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::ResponseStream;
using test::ServerResponse;

// ---------------------------------------------------------------------------
// The parser

struct ParserCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<ServerSentEvent> events;
    // From here on the fields have defaults, so a case names only what it needs. The order
    // matters: to set the size limit, a case must also fill in the last id and the retry time
    // before it.
    std::string lastEventId = {};
    std::optional<std::uint64_t> retry = {};
    std::size_t sizeLimit = ServerSentEventParser::kDefaultSizeLimit;
    std::size_t dropped = 0;
};

// An event whose stream names no type is of type "message", and one before which no id was seen
// has an empty id.
ServerSentEvent message(std::string data, std::string id = {}) { return {std::move(id), "message", std::move(data)}; }

std::vector<ServerSentEvent> feedAll(ServerSentEventParser& parser, const std::vector<std::string>& pieces) {
    std::vector<ServerSentEvent> events;
    // The parser keeps unfinished lines and events between calls, so the pieces may break
    // anywhere, even inside a character.
    for (const auto& piece : pieces) parser.feed(piece, [&](ServerSentEvent event) { events.push_back(event); });
    return events;
}

// The pieces as given, the stream in one piece, and the stream byte by byte
// must all read the same.
void expectCase(const ParserCase& c) {
    // Slicing must not matter because the network decides where a read ends. The hard spots are a
    // CR whose LF comes in the next piece, a byte order mark and a multi-byte character.
    SCOPED_TRACE(c.name);
    std::string whole;
    for (const auto& piece : c.pieces) whole += piece;
    std::vector<std::string> bytes;
    // Builds a string of one character by count, so a NUL byte is kept too.
    for (const char byte : whole) bytes.emplace_back(1, byte);
    for (const auto& pieces : {c.pieces, std::vector<std::string>{whole}, bytes}) {
        SCOPED_TRACE(pieces.size() == bytes.size() ? "byte by byte" : pieces.size() == 1 ? "whole" : "as given");
        // Each slicing gets a fresh parser; otherwise the id and the retry time of the previous
        // one would carry over.
        ServerSentEventParser parser({}, c.sizeLimit);
        EXPECT_EQ(feedAll(parser, pieces), c.events);
        EXPECT_EQ(parser.lastEventId(), c.lastEventId);
        EXPECT_EQ(parser.retryMilliseconds(), c.retry);
        EXPECT_EQ(parser.droppedEvents(), c.dropped);
    }
}

// Some literals are split in two because a hex escape takes in every hex digit that follows:
// without the split, the "da" of "data" would become part of the escape. The case with a NUL uses
// the s suffix, since a plain literal would be cut off there on its way into a std::string.
TEST(ServerSentEventParser, ReadsTheStreamFormat) {
    // With a limit of 16, "data: 0123456789" has exactly 16 bytes and is kept, while one more
    // letter drops the event. Three lines of 12 bytes each pass, but their 18 bytes of data do
    // not. In the malformed text, E2 82 before "A" is one cut-off sequence and gives one U+FFFD;
    // ED A0 80 gives three, because A0 may not follow ED. A second byte order mark becomes part of
    // the field name, which is then unknown, so no event results.
    const ParserCase cases[] = {
        {"LF ends lines", {"data: a\n\ndata: b\n\n"}, {message("a"), message("b")}},
        {"CRLF ends lines", {"data: a\r\n\r\ndata: b\r\n\r\n"}, {message("a"), message("b")}},
        {"CR ends lines", {"data: a\r\rdata: b\r\r"}, {message("a"), message("b")}},
        {"a CR ending one piece and the LF starting the next are one line end",
         {"data: a\r", "\ndata: b\r", "\n\r", "\n"},
         {message("a\nb")}},
        {"line ends mixed", {"data: a\r\ndata: b\rdata: c\n\n"}, {message("a\nb\nc")}},
        {"a leading byte order mark is dropped", {"\xEF\xBB\xBF" "data: a\n\n"}, {message("a")}},
        {"a byte order mark split over pieces", {"\xEF", "\xBB", "\xBF" "data: a\n\n"}, {message("a")}},
        {"only the first byte order mark is dropped", {"\xEF\xBB\xBF\xEF\xBB\xBF" "data: a\n\n"}, {}},
        {"comments", {": hello\n\n:\ndata: a\n: between\n\n"}, {message("a")}},
        {"data lines join with line feeds, one leading space removed",
         {"data: a\ndata:\ndata:  b\ndata\n\n"},
         {message("a\n\n b\n")}},
        {"a field splits at its first colon", {"data:a:b\n\ndata:: c\n\n"}, {message("a:b"), message(": c")}},
        {"event names the type of one event",
         {"event: notification\ndata: a\n\ndata: b\n\n"},
         {{"", "notification", "a"}, message("b")}},
        {"an event without data is not dispatched and its type is forgotten",
         {"event: notification\n\ndata: a\n\n"},
         {message("a")}},
        {"the id carries over and is kept from an event without data",
         {"id: 1\ndata: a\n\ndata: b\n\nid: 7\n\n"},
         {message("a", "1"), message("b", "1")},
         "7"},
        {"an empty id clears it", {"id: 1\ndata: a\n\nid\ndata: b\n\n"}, {message("a", "1"), message("b")}},
        {"an id holding NUL is ignored",
         {"id: 1\ndata: a\n\n", "id: 2\0x\ndata: b\n\n"s},
         {message("a", "1"), message("b", "1")},
         "1"},
        {"an id of an event that never ends is not the last id", {"id: 1\ndata: a\n\nid: 2\ndata: b\n"},
         {message("a", "1")}, "1"},
        {"retry takes ASCII digits only",
         {"retry: 2500\nretry: 25x\nretry: -1\nretry:  100\nretry:\ndata: a\n\n"},
         {message("a")},
         "",
         2500},
        {"a retry too large to count saturates",
         {"retry: 99999999999999999999999\n"},
         {},
         "",
         std::numeric_limits<std::uint64_t>::max()},
        {"field names are case-sensitive and unknown ones ignored", {"Data: a\nfoo: b\ndata: c\n\n"}, {message("c")}},
        {"an event cut off by the end of the stream is not dispatched", {"data: a\n\ndata: b\n"}, {message("a")}},
        {"malformed UTF-8 becomes U+FFFD, one per maximal ill-formed part",
         {"data: \xE2\x82" "A\xFF\n", "data: \xED\xA0\x80\n", "data: \xF0\x9F\n\n"},
         {message("\uFFFD" "A\uFFFD\n\uFFFD\uFFFD\uFFFD\n\uFFFD")}},
        {"a UTF-8 sequence split over pieces", {"data: \xE2", "\x82\xAC\n\n"}, {message("\u20AC")}},
        {"a line at the size limit is kept", {"data: 0123456789\n\n"}, {message("0123456789")}, "", {}, 16},
        {"a line over the size limit drops its event",
         {"id: 1\ndata: 0123456789A\n\nid: 2\ndata: ok\n\n"},
         {message("ok", "2")},
         "2",
         {},
         16,
         1},
        {"data over the size limit drops its event, whose id still counts",
         {"id: 1\ndata: 012345\ndata: 012345\ndata: 012345\n\ndata: ok\n\n"},
         {message("ok", "1")},
         "1",
         {},
         16,
         1},
        {"a long comment drops the event under way",
         {"data: a\n:" + std::string(40, 'x') + "\ndata: b\n\ndata: c\n\n"},
         {message("c")},
         "",
         {},
         16,
         1},
    };
    for (const auto& c : cases) expectCase(c);
}

TEST(ServerSentEventParser, ResumesFromTheGivenIdAndResetKeepsIdAndRetry) {
    // The given id counts as the last one seen, so the first event, which has no id of its own,
    // carries 5.
    ServerSentEventParser parser("5");
    // Ends inside a line of an unfinished event: the id 7 and the data "c" have been read, but no
    // blank line has completed them.
    auto events = feedAll(parser, {"data: a\n\nretry: 700\nid: 6\ndata: b\n\nid: 7\ndata: c\nda"});
    EXPECT_EQ(events, (std::vector{message("a", "5"), message("b", "6")}));

    // A new connection: the half-received event and line are gone, and the
    // stream may start with a byte order mark again.
    parser.reset();
    events = feedAll(parser, {"\xEF\xBB\xBF" "data: d\n\n"});
    // The event carries 6 and not 7, because the id of an event that never ended does not count.
    EXPECT_EQ(events, std::vector{message("d", "6")});
    EXPECT_EQ(parser.lastEventId(), "6");
    EXPECT_EQ(parser.retryMilliseconds(), 700u);
}

TEST(ServerSentEventParser, OnlyA200EventStreamIsRead) {
    struct Case {
        int status;
        HeaderList fields;
        bool read;
    };
    // The type is compared without regard to case and up to any parameters, with a space before
    // the semicolon allowed. It must match in full, so "text/event-streams" is refused, and a 201
    // is refused even with the right type.
    const Case cases[] = {
        {200, {{"Content-Type", "text/event-stream"}}, true},
        {200, {{"content-type", "Text/Event-Stream; charset=utf-8"}}, true},
        {200, {{"Content-Type", "text/event-stream ;x=y"}}, true},
        {200, {{"Content-Type", "text/event-streams"}}, false},
        {200, {{"Content-Type", "text/plain"}}, false},
        {200, {}, false},
        {201, {{"Content-Type", "text/event-stream"}}, false},
        {204, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fields));
        EXPECT_EQ(isEventStreamResponse({c.status, "http://127.0.0.1/", c.fields}), c.read) << c.status;
    }
}

// ---------------------------------------------------------------------------
// The source against a loopback stream server

constexpr std::string_view kDelivered = "push: deliveries received";
// These labels must match those the source posts its tasks under. hops() compares them whole, so a
// label changed on one side only would count as zero.
constexpr std::string_view kEnded = "push: delivery stream ended";
constexpr std::string_view kReconnect = "push: reconnect delivery stream";

// An answer without a length, of that type unless it is empty, whose body
// `write` sends at its own pace; the connection ends when it returns.
ServerResponse streamed(std::function<void(ResponseStream&)> write, std::string type = "text/event-stream",
                        int status = 200, std::string reason = "OK") {
    ServerResponse response;
    response.status = status;
    response.reason = std::move(reason);
    if (!type.empty()) response.headers.emplace_back("Content-Type", std::move(type));
    response.stream = std::move(write);
    return response;
}

// One complete event with its number in both id and data: numbered(3) gives the id 3 and the data
// {"n":3}.
std::string numbered(int n) { return "id: " + std::to_string(n) + "\ndata: {\"n\":" + std::to_string(n) + "}\n\n"; }

// A point a server handler waits at until the test lets it on (or a bound
// passes, so that a failed test never hangs in the server's teardown).
class Gate {
public:
    void open() {
        {
            // The flag is set under the lock, so a waiter cannot check it, find it closed and then
            // miss the notification.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        // The condition is checked before waiting, so a handler that comes after open() passes at
        // once. The gate does not close again.
        opened_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class ServerSentEventSourceTest : public ::testing::Test {
protected:
    ~ServerSentEventSourceTest() override { CapturingLogSink::uninstall(); }

    ServerSentEventSource::Options optionsFor(std::string url) {
        ServerSentEventSource::Options options;
        options.url = std::move(url);
        return options;
    }

    std::function<void(PushDelivery)> record() {
        return [this](PushDelivery delivery) { delivered.emplace_back(delivery.id, delivery.data); };
    }

    template <typename Condition>
    ::testing::AssertionResult eventually(Condition condition) {
        return test::runUntil(sim, condition);
    }

    // Counts over the loop's whole history, not since the last call, so tests compare with running
    // totals or take a difference as reopensAfter() does.
    std::size_t hops(std::string_view label) {
        const auto& all = sim.loop().hops();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), label));
    }

    // The stream is opened again `seconds` of virtual time after the end the
    // source last saw, and not a moment before.
    ::testing::AssertionResult reopensAfter(double seconds) {
        // Call this only once the end of the stream has been seen, since the wait starts there.
        // For 3 seconds the clock moves 2.5, where a reopening would be too early, and then 0.5,
        // after which there must be exactly one more.
        const std::size_t before = hops(kReconnect);
        sim.loop().advanceBy(seconds - 0.5);
        if (hops(kReconnect) != before) return ::testing::AssertionFailure() << "reopened before " << seconds << " s";
        sim.loop().advanceBy(0.5);
        if (hops(kReconnect) != before + 1) {
            return ::testing::AssertionFailure() << "not reopened after " << seconds << " s";
        }
        return ::testing::AssertionSuccess();
    }

    SimPlatform sim;
    std::shared_ptr<CapturingLogSink> logs = CapturingLogSink::install();
    std::vector<std::pair<std::string, std::string>> delivered;
};

using Deliveries = std::vector<std::pair<std::string, std::string>>;

// Five blocks are sent and three become deliveries: the comment makes no event, and the heartbeat
// has a type that is not delivered. The heartbeat's id still counts, so the last event, which has
// none, is delivered with id 3.
TEST_F(ServerSentEventSourceTest, DeliversMessagesAndNotificationsInOrderOnTheMainThread) {
    LoopbackHttpServer server({}, [](const ReceivedRequest&) {
        return streamed(
            [](ResponseStream& stream) {
                stream.send(": keep-alive\n\n");
                stream.send("id: 1\ndata: {\"n\":1}\n\n");
                stream.send("id: 2\nevent: notification\ndata: {\"n\":\ndata: 2}\n\n");
                stream.send("id: 3\nevent: heartbeat\ndata: ignored\n\n");
                stream.send("data: {\"n\":4}\n\n");
                stream.waitForHangUp();
            },
            "Text/Event-Stream; charset=utf-8");
    });
    ServerSentEventSource source(optionsFor(server.url()));
    source.start("41", record());

    ASSERT_TRUE(eventually([&] { return delivered.size() == 3; }));
    EXPECT_EQ(delivered, (Deliveries{{"1", "{\"n\":1}"}, {"2", "{\"n\":\n2}"}, {"3", "{\"n\":4}"}}));
    // Taken over by the main thread in batches.
    EXPECT_GE(hops(kDelivered), 1u);
    // There are three deliveries, so more than three tasks would mean that some ran without any.
    EXPECT_LE(hops(kDelivered), 3u);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Accept"), "text/event-stream");
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    // The id given to start() is sent with the very first request.
    EXPECT_EQ(requests[0].header("Last-Event-ID"), "41");
}

TEST_F(ServerSentEventSourceTest, ADroppedConnectionResumesAfterTheLastCompleteEvent) {
    // Atomic because the handler runs on the server's side while the test runs on its own thread.
    std::atomic<int> connections{0};
    LoopbackHttpServer server({}, [&](const ReceivedRequest& request) {
        const int after = std::stoi(request.header("Last-Event-ID").value_or("0"));
        if (connections++ == 0) {
            // Three events, then the connection breaks inside the fourth.
            return streamed([](ResponseStream& stream) {
                // Returning after this send closes the connection with the fourth event
                // unfinished.
                stream.send(numbered(1) + numbered(2) + numbered(3) + "id: 4\ndata: {\"n\":");
            });
        }
        return streamed([after](ResponseStream& stream) {
            std::string body;
            // Continues from the id the client reports. Had it reported the broken event 4, that
            // event would be missing from the comparison; had it reported nothing, the first three
            // would come twice.
            for (int n = after + 1; n <= 6; ++n) body += numbered(n);
            stream.send(body);
            stream.waitForHangUp();
        });
    });
    ServerSentEventSource source(optionsFor(server.url()));
    source.start("", record());

    ASSERT_TRUE(eventually([&] { return hops(kEnded) == 1; }));
    EXPECT_EQ(delivered.size(), 3u);
    EXPECT_TRUE(reopensAfter(3));
    // Waits for at least six, so that repeated events end the wait as well and then fail the exact
    // comparison.
    ASSERT_TRUE(eventually([&] { return delivered.size() >= 6; }));

    Deliveries expected;
    for (int n = 1; n <= 6; ++n) expected.emplace_back(std::to_string(n), "{\"n\":" + std::to_string(n) + "}");
    EXPECT_EQ(delivered, expected);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // An empty starting id sends no header at all, rather than an empty one.
    EXPECT_EQ(requests[0].header("Last-Event-ID"), std::nullopt);
    EXPECT_EQ(requests[1].header("Last-Event-ID"), "3");
}

TEST_F(ServerSentEventSourceTest, TheStreamsRetryTimeSetsTheWait) {
    std::atomic<int> connections{0};
    LoopbackHttpServer server({}, [&](const ReceivedRequest&) {
        // The stream gives its retry time in milliseconds, so 10000 becomes the 10 seconds
        // expected below in place of the usual 3.
        if (connections++ == 0) return streamed([](ResponseStream& stream) { stream.send("retry: 10000\ndata: a\n\n"); });
        return streamed([](ResponseStream& stream) { stream.waitForHangUp(); });
    });
    ServerSentEventSource source(optionsFor(server.url()));
    source.start("", record());

    ASSERT_TRUE(eventually([&] { return hops(kEnded) == 1; }));
    EXPECT_TRUE(reopensAfter(10));
    EXPECT_TRUE(eventually([&] { return server.requests().size() == 2; }));
}

TEST_F(ServerSentEventSourceTest, FailuresInARowDoubleTheWaitUpToTheMaximumAndAStreamResetsIt) {
    std::atomic<int> connections{0};
    LoopbackHttpServer server({}, [&](const ReceivedRequest&) {
        // The answers follow the connection number: 0 is a 503, 1 has the wrong type, 2 and 3 are
        // 503 again, 4 is a real stream that ends, and 5 stays open so that the test comes to
        // rest.
        switch (connections++) {
            case 1:
                // The right status, the wrong type: its body is not read.
                return streamed([](ResponseStream& stream) { stream.send("data: private-payload\n\n"); }, "text/plain");
            case 4:
                return streamed([](ResponseStream& stream) { stream.send("data: streamed\n\n"); });
            case 5:
                return streamed([](ResponseStream& stream) { stream.waitForHangUp(); });
            default:
                return streamed([](ResponseStream& stream) { stream.send("busy"); }, "text/plain", 503,
                                "Service Unavailable");
        }
    });
    auto options = optionsFor(server.url("/events?token=s3cret"));
    // Low enough to be reached in this test: the third wait would be 12 seconds and is held at 10.
    options.maximumReconnectDelay = 10;
    ServerSentEventSource source(options);
    source.start("", record());

    // 503, wrong type, 503, 503, then a stream that ends.
    const double waits[] = {3, 6, 10, 10, 3};
    for (std::size_t i = 0; i < std::size(waits); ++i) {
        SCOPED_TRACE(i);
        // The running total of ends must be exactly i + 1, which also catches an attempt that
        // reports its end twice.
        ASSERT_TRUE(eventually([&] { return hops(kEnded) == i + 1; }));
        ASSERT_TRUE(reopensAfter(waits[i]));
    }
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 6; }));
    EXPECT_EQ(delivered, (Deliveries{{"", "streamed"}}));

    EXPECT_TRUE(logs->contains("(HTTP 503)"));
    EXPECT_TRUE(logs->contains("(not an event stream)"));
    // Neither the query of the URL nor the body of the refused answer may show up in any log line.
    for (const auto& line : logs->lines()) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("private-payload"), std::string::npos) << line;
    }
}

TEST_F(ServerSentEventSourceTest, AConnectionThatCannotBeMadeIsAFailure) {
    // Lives to the end of the test, so the port stays taken and no other server can start
    // answering on it.
    const test::BoundPort refusing;
    ServerSentEventSource source(optionsFor("http://127.0.0.1:" + std::to_string(refusing.port()) + "/events"));
    source.start("", record());

    ASSERT_TRUE(eventually([&] { return hops(kEnded) == 1; }));
    EXPECT_TRUE(reopensAfter(3));
    ASSERT_TRUE(eventually([&] { return hops(kEnded) == 2; }));
    // The second wait is doubled, so a refused connection counts as a failure just like a bad
    // answer.
    EXPECT_TRUE(reopensAfter(6));
}

TEST_F(ServerSentEventSourceTest, AStreamSilentForTheIdleTimeoutEndsAndIsOpenedAgain) {
    LoopbackHttpServer server({}, [](const ReceivedRequest&) {
        return streamed([](ResponseStream& stream) {
            stream.send("data: a\n\n");
            stream.waitForHangUp();
        });
    });
    auto options = optionsFor(server.url());
    // Keeps the silence the test has to sit through short; the server holds the connection open
    // after one event, so only the timeout can end it.
    options.idleTimeout = 0.2;
    ServerSentEventSource source(options);
    source.start("", record());

    ASSERT_TRUE(eventually([&] { return hops(kEnded) == 1; }));
    EXPECT_TRUE(logs->contains("ended (The request timed out.)"));
    // It was a stream: the wait is the first one, not a doubled one.
    EXPECT_TRUE(reopensAfter(3));
}

TEST_F(ServerSentEventSourceTest, NoContentEndsTheStreamForGood) {
    LoopbackHttpServer server({}, [](const ReceivedRequest&) {
        return streamed([](ResponseStream&) {}, "", 204, "No Content");
    });
    ServerSentEventSource source(optionsFor(server.url()));
    source.start("", record());

    ASSERT_TRUE(eventually([&] { return hops(kEnded) == 1; }));
    // Far beyond the first wait of 3 seconds, so a reconnect that had been scheduled would have
    // run by now.
    sim.loop().advanceBy(1000);
    EXPECT_EQ(hops(kReconnect), 0u);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(logs->contains("answered 204 No Content"));
}

TEST_F(ServerSentEventSourceTest, AfterStopNothingIsDeliveredAndNothingReconnects) {
    // Declared before the server, so it is still there when the server, which goes first, winds up
    // a handler waiting at it.
    Gate afterStop;
    LoopbackHttpServer server({}, [&](const ReceivedRequest&) {
        return streamed([&](ResponseStream& stream) {
            stream.send("data: one\n\n");
            // Holds back the second event until stop() has been called, which fixes the order of
            // the two.
            afterStop.pass();
            stream.send("data: two\n\n");
            stream.waitForHangUp();
        });
    });
    ServerSentEventSource source(optionsFor(server.url()));
    source.start("", record());
    ASSERT_TRUE(eventually([&] { return delivered.size() == 1; }));

    source.stop();
    afterStop.open();
    // The server sees the client go; whatever arrived meanwhile is dropped.
    ASSERT_TRUE(eventually([&] { return server.closedConnections() == 1; }));
    // Moves past any reconnect wait, so a leftover one would show in the counts below.
    sim.loop().advanceBy(100);
    EXPECT_EQ(delivered, (Deliveries{{"", "one"}}));
    EXPECT_EQ(hops(kReconnect), 0u);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ServerSentEventSourceTest, ASourceDestroyedByItsOwnDeliveryDeliversNothingMore) {
    LoopbackHttpServer server({}, [](const ReceivedRequest&) {
        return streamed([](ResponseStream& stream) {
            // Both events in one write: the second is parsed and posted
            // before the first is delivered.
            stream.send("data: one\n\ndata: two\n\n");
            stream.waitForHangUp();
        });
    });
    // The pointer is held by the test and captured by reference, which lets the delivery callback
    // destroy the very source that is calling it.
    auto source = std::make_unique<ServerSentEventSource>(optionsFor(server.url()));
    source->start("", [&](PushDelivery delivery) {
        delivered.emplace_back(delivery.id, delivery.data);
        source.reset();
    });

    // The server sees the connection close, so destroying the source also ended its transfer.
    ASSERT_TRUE(eventually([&] { return server.closedConnections() == 1; }));
    sim.loop().advanceBy(100);
    EXPECT_EQ(delivered, (Deliveries{{"", "one"}}));
}

// The installed transport, counting the transfers that have ended: by then
// the transfer thread has parsed all of a stream's body.
class EndCountingTransport final : public HttpTransport {
public:
    // Wraps another transport and passes everything on unchanged except for the completion, where
    // it counts.
    explicit EndCountingTransport(std::shared_ptr<HttpTransport> inner) : inner_(std::move(inner)) {}

    std::shared_ptr<HttpTransfer> start(HttpTransferRequest request,
                                        std::function<void(HttpTransferResult)> completion) override {
        // The counter is captured as a shared pointer, so a completion that runs after this
        // wrapper is gone still has something to count on.
        return inner_->start(std::move(request), [ended = ended_, completion = std::move(completion)](
                                                     HttpTransferResult result) {
            // Counted before the completion is passed on, so ended() may already have grown while
            // the source has yet to hear of the end.
            ++*ended;
            completion(std::move(result));
        });
    }
    std::shared_ptr<const ClientIdentity> importPkcs12(std::span<const std::uint8_t> data,
                                                       const std::string& passphrase) override {
        return inner_->importPkcs12(data, passphrase);
    }
    std::size_t runningTransfers() const override { return inner_->runningTransfers(); }

    int ended() const { return ended_->load(); }

private:
    std::shared_ptr<HttpTransport> inner_;
    std::shared_ptr<std::atomic<int>> ended_ = std::make_shared<std::atomic<int>>(0);
};

// The whole stream arrives while the main thread is busy elsewhere: what
// waits for it is bounded (the oldest dropped, and said so), and other work
// posted meanwhile runs after one batch, not after every delivery.
TEST_F(ServerSentEventSourceTest, AStreamFasterThanTheApplicationWaitsBoundedAndLetsOtherWorkRun) {
    struct Case {
        const char* name;
        int events;
        std::size_t dataSize;
        std::size_t kept;
    };
    // The first case sends 904 more than the number held, so exactly the first 904 are lost. In
    // the second, a delivery is 1000000 bytes of data plus one of id, and ids 5 to 8 remain.
    const Case cases[] = {
        {"more deliveries than are held", static_cast<int>(ServerSentEventSource::kHeldDeliveries) + 904, 8,
         ServerSentEventSource::kHeldDeliveries},
        // Ids of one digit: four of 1000001 bytes fit in the bound, five do not.
        {"more bytes than are held", 8, 1'000'000, 4},
    };
    // The simulated platform's own transport, owned by it.
    const std::shared_ptr<HttpTransport> curl(&http(), [](HttpTransport*) {});
    auto transport = std::make_shared<EndCountingTransport>(curl);
    installHttpTransport(transport);
    // Puts the platform's own transport back however the test ends, even when an ASSERT returns
    // early, and before the wrapper itself is released.
    const ScopeExit restore([&] { installHttpTransport(curl); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        const std::string data(c.dataSize, 'x');
        LoopbackHttpServer server({}, [&](const ReceivedRequest&) {
            return streamed([&](ResponseStream& stream) {
                std::string body;
                for (int n = 1; n <= c.events; ++n) body += "id: " + std::to_string(n) + "\ndata: " + data + "\n\n";
                // The handler returns after sending, which closes the connection. The waiting loop
                // below relies on that, because it waits for the transfer to end.
                stream.send(body);
            });
        });
        const int endedBefore = transport->ended();
        ServerSentEventSource source(optionsFor(server.url()));
        source.start("", record());
        // Uses real time: the simulated loop must stand still here, or it would take deliveries
        // over while they arrive and the bound would never be reached.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (transport->ended() == endedBefore && std::chrono::steady_clock::now() < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(transport->ended(), endedBefore);

        // The second case runs on the same loop, so the search has to start after the hops already
        // recorded.
        const std::size_t hopsBefore = sim.loop().hops().size();
        // Posted after all the deliveries have been parsed, so it stands behind whatever the
        // source had queued by then.
        mainQueue().post("test: other work", [] {});
        sim.runUntilIdle();
        const auto& all = sim.loop().hops();
        const auto other = std::find(all.begin() + static_cast<std::ptrdiff_t>(hopsBefore), all.end(), "test: other work");
        ASSERT_NE(other, all.end());
        // At most one delivery batch may run before the other work; a task for each delivery would
        // put thousands in front of it.
        EXPECT_LE(std::count(all.begin() + static_cast<std::ptrdiff_t>(hopsBefore), other, kDelivered), 1);

        ASSERT_EQ(delivered.size(), c.kept);
        // The newest are kept: with 8 sent and 4 kept, the first id is 8 - 4 + 1 = 5 and the last
        // is 8.
        EXPECT_EQ(delivered.front().first, std::to_string(c.events - static_cast<int>(c.kept) + 1));
        EXPECT_EQ(delivered.back().first, std::to_string(c.events));
        EXPECT_TRUE(logs->contains(std::to_string(c.events - static_cast<int>(c.kept)) +
                                   " notifications of the delivery stream were dropped"));
    }
}

// Quitting in the middle of a stream: the platform goes while the transfer
// thread is busy parsing events that keep coming (large ones, so the thread
// parses far longer than the main loop takes to run what it posts). The
// thread ends before the services it posts to are uninstalled, so nothing
// asks for an uninstalled main queue. A few rounds, since the platform has
// to go while an event is being parsed.
TEST(ServerSentEventSourceExit, ThePlatformGoesInTheMiddleOfAStream) {
    // One event is 2056 bytes with its field name and line ends, so a burst of 32 comes to 65792
    // bytes.
    const std::string event = "data: " + std::string(2048, 'x') + "\n\n";
    std::string burst;
    for (int i = 0; i < 32; ++i) burst += event;
    LoopbackHttpServer server({}, [&](const ReceivedRequest&) {
        return streamed([&](ResponseStream& stream) {
            // send() turns false once the client has gone, which is the only way out of this loop.
            while (stream.send(burst)) {
            }
        });
    });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Held by pointer so that the test can destroy the platform while the source still exists.
        auto platform = std::make_unique<SimPlatform>();
        std::size_t delivered = 0;
        auto source = std::make_unique<ServerSentEventSource>(ServerSentEventSource::Options{server.url()});
        source->start("", [&](PushDelivery) { ++delivered; });
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for 100 deliveries, so the stream is known to be in full flow when the platform
        // goes. The count changes only while runUntilIdle() runs the callback on this thread.
        while (delivered < 100 && std::chrono::steady_clock::now() < bound) {
            platform->runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(delivered, 100u);
        // The order is the point of the test: the platform goes first, and the source is then
        // destroyed without one.
        platform.reset();
        source.reset();
    }
}

}  // namespace
}  // namespace pallad::platform::push

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Http.h"
#include "platform/Push.h"

namespace pallad::platform::push {

// One event of a text/event-stream.
struct ServerSentEvent {
    // The stream's last event id when the event was dispatched: an event
    // without an "id" field carries the one before it.
    std::string id;
    // "message" unless the event named its type.
    std::string type;
    std::string data;

    bool operator==(const ServerSentEvent&) const = default;
};

// Reads a text/event-stream as it arrives, in pieces of any size: the bytes
// are decoded as UTF-8 (malformed sequences become U+FFFD, one leading byte
// order mark is dropped), split into lines at CRLF, LF or CR, and the lines
// make events, each dispatched at the blank line that ends it. Nothing here
// touches a thread, a clock or the log.
class ServerSentEventParser {
public:
    using Dispatch = std::function<void(ServerSentEvent)>;

    // What one line, or one event's data, may hold before the event it
    // belongs to is dropped.
    static constexpr std::size_t kDefaultSizeLimit = 1024 * 1024;

    // `lastEventId` is where a stream resumes: the id of the last event
    // already received, if any.
    explicit ServerSentEventParser(std::string lastEventId = {}, std::size_t sizeLimit = kDefaultSizeLimit);

    // Takes the next bytes of the stream; `dispatch` is called, before
    // feed() returns, for each event they complete.
    void feed(std::string_view bytes, const Dispatch& dispatch);

    // For the stream of a new connection: drops the event and line under
    // way, keeps the last event id and the reconnection time.
    void reset();

    // The id of the last event dispatched (an event without data included):
    // what a new connection asks to resume after.
    const std::string& lastEventId() const { return lastEventId_; }
    // The reconnection time the stream asked for, if it did.
    std::optional<std::uint64_t> retryMilliseconds() const { return retryMilliseconds_; }
    // Events dropped because a line or their data went over the size limit.
    std::size_t droppedEvents() const { return droppedEvents_; }

private:
    void appendToLine(std::string_view bytes);
    void endLine(const Dispatch& dispatch);
    void takeField(std::string_view name, std::string_view value);
    void endEvent(const Dispatch& dispatch);
    void dropEvent();

    std::size_t sizeLimit_;
    // Raw bytes of the line under way; decoded when it ends, since no line
    // end can fall inside a UTF-8 sequence.
    std::string line_;
    bool lineDropped_ = false;
    bool afterCarriageReturn_ = false;
    bool atStreamStart_ = true;

    std::string data_;
    std::string type_;
    std::string idBuffer_;
    bool eventDropped_ = false;

    std::string lastEventId_;
    std::optional<std::uint64_t> retryMilliseconds_;
    std::size_t droppedEvents_ = 0;
};

// Whether a response head is a text/event-stream: status 200 and that
// content type, with any parameters, in any letter case.
bool isEventStreamResponse(const HttpTransferResponse& response);

// Push deliveries from a text/event-stream over the installed HTTP
// transport. Events of type "message" or "notification" become deliveries;
// other types are ignored. The transfer thread parses them into an inbox the
// main thread takes them from in batches, one task at a time; the inbox is
// bounded, the oldest waiting dropped first. The stream is opened again whenever it ends,
// resuming after the last event received; while it cannot be opened the
// wait doubles from one attempt to the next. An answer 204 No Content ends
// it for good.
class ServerSentEventSource final : public PushDeliverySource {
public:
    struct Options {
        std::string url;
        // Seconds before opening the stream again, unless the stream set a
        // reconnection time of its own.
        double initialReconnectDelay = 3;
        // The longest wait the doubling reaches.
        double maximumReconnectDelay = 60;
        // Seconds the stream may go without a byte (servers send comments to
        // keep it alive) before it counts as ended.
        double idleTimeout = 90;
    };

    // What may wait for the main thread at most: deliveries, and bytes of
    // their ids and data (one delivery always may).
    static constexpr std::size_t kHeldDeliveries = 4096;
    static constexpr std::size_t kHeldDeliveryBytes = 4 * 1024 * 1024;

    explicit ServerSentEventSource(Options options);
    // Stops; a transfer still running ends on its own.
    ~ServerSentEventSource() override;
    ServerSentEventSource(const ServerSentEventSource&) = delete;
    ServerSentEventSource& operator=(const ServerSentEventSource&) = delete;

    // Starting again restarts, from `lastId`.
    void start(const std::string& lastId, std::function<void(PushDelivery)> delivered) override;
    // Nothing is delivered once it has returned.
    void stop() override;

private:
    class Session;

    Options options_;
    std::shared_ptr<Session> session_;
};

}  // namespace pallad::platform::push

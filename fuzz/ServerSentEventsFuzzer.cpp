// A text/event-stream after one byte that picks the size limit and the
// length of the pieces it arrives in: parsing never crashes, reads the same
// in pieces as in one, gives only well-formed UTF-8 within the limit, and
// reads a new connection's stream the same after a reset as a fresh parser
// that resumes from the same id.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf8.h"
#include "platform/push/ServerSentEvents.h"

namespace {

using pallad::platform::push::ServerSentEvent;
using pallad::platform::push::ServerSentEventParser;

struct Reading {
    std::vector<ServerSentEvent> events;
    std::string lastEventId;
    std::optional<std::uint64_t> retry;
    std::size_t dropped = 0;

    bool operator==(const Reading&) const = default;
};

Reading read(ServerSentEventParser& parser, std::string_view stream, std::size_t pieceLength) {
    Reading reading;
    for (std::size_t at = 0; at < stream.size(); at += pieceLength) {
        parser.feed(stream.substr(at, pieceLength), [&](ServerSentEvent event) {
            reading.events.push_back(std::move(event));
        });
    }
    reading.lastEventId = parser.lastEventId();
    reading.retry = parser.retryMilliseconds();
    reading.dropped = parser.droppedEvents();
    return reading;
}

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t sizeLimit = 1 + data[0] * 4u;
    const std::size_t pieceLength = 1 + data[0] % 7;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    ServerSentEventParser whole({}, sizeLimit);
    const Reading once = read(whole, stream, stream.size() + 1);
    ServerSentEventParser inPieces({}, sizeLimit);
    check(read(inPieces, stream, pieceLength) == once);

    for (const auto& event : once.events) {
        check(pallad::isValidUtf8(event.id) && pallad::isValidUtf8(event.type) && pallad::isValidUtf8(event.data));
        check(event.id.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        check(event.data.size() < sizeLimit && !event.type.empty());
    }

    // The same bytes again as the stream of a new connection.
    whole.reset();
    ServerSentEventParser resumed(once.lastEventId, sizeLimit);
    Reading again = read(whole, stream, pieceLength);
    Reading fresh = read(resumed, stream, pieceLength);
    check(again.events == fresh.events && again.lastEventId == fresh.lastEventId);
    return 0;
}

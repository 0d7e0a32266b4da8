#include "platform/push/ServerSentEvents.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/TextCase.h"
#include "base/URL.h"
#include "base/Utf8.h"
#include "platform/Platform.h"

namespace pallad::platform::push {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A server that asks for no wait at all would otherwise have the client
// reconnect in a tight loop.
constexpr double kShortestReconnectDelay = 0.25;
// Enough doublings to reach any maximum.
constexpr unsigned kLongestFailureRun = 64;

// The bytes as the WHATWG UTF-8 decoder reads them: each maximal ill-formed
// subsequence becomes one U+FFFD, and the byte that broke a sequence starts
// the next one.
std::string decodedUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + kReplacementCharacter.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            text += bytes[at++];
            continue;
        }
        std::size_t needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        }
        std::size_t end = at + 1;
        std::size_t seen = 0;
        while (seen < needed && end < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[end]);
            if (next < lower || next > upper) break;
            lower = 0x80;
            upper = 0xBF;
            ++end;
            ++seen;
        }
        if (needed != 0 && seen == needed) {
            text.append(bytes.substr(at, end - at));
        } else {
            text += kReplacementCharacter;
        }
        at = end;
    }
    return text;
}

// A base-ten count of ASCII digits only, saturating; nothing for any other
// text.
std::optional<std::uint64_t> digitsValue(std::string_view text) {
    if (text.empty()) return std::nullopt;
    constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        value = value > (kMost - digit) / 10 ? kMost : value * 10 + digit;
    }
    return value;
}

bool isDeliveryType(std::string_view type) { return type == "message" || type == "notification"; }

// An id fit for a request field: one from the stream always is, one handed
// to start() may not be.
bool isSendableEventId(std::string_view id) {
    return !id.empty() && id.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// What kept a response from being read as an event stream, for the log.
std::string whyNotRead(const HttpTransferResult& result) {
    if (!result.response) return result.error ? result.error->description : "no answer";
    if (result.response->statusCode != 200) return "HTTP " + std::to_string(result.response->statusCode);
    return "not an event stream";
}

// The wait before the next attempt: `base` after a stream that was read or
// a first failure, doubling with each further failure in a row up to
// `maximum`, which never shortens `base` itself.
double reconnectDelay(double base, unsigned failures, double maximum) {
    base = std::max(base, kShortestReconnectDelay);
    if (failures <= 1) return base;
    return std::max(base, std::min(std::ldexp(base, static_cast<int>(failures - 1)), maximum));
}

// Parses one connection's body on the transfer thread and hands each event
// to `received` there. Stopped from the main thread, it refuses further
// bytes, which ends the transfer.
class EventStreamSink final : public HttpBodySink {
public:
    EventStreamSink(ServerSentEventParser parser, ServerSentEventParser::Dispatch received)
        : parser_(std::move(parser)), received_(std::move(received)) {}

    bool begin(const HttpTransferResponse& head) override { return !stopped_ && isEventStreamResponse(head); }

    bool write(int, std::span<const std::uint8_t> bytes) override {
        if (stopped_) return false;
        const std::size_t dropped = parser_.droppedEvents();
        parser_.feed({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, received_);
        if (parser_.droppedEvents() != dropped) {
            log("push: an event of the delivery stream was larger than {} bytes and was dropped",
                ServerSentEventParser::kDefaultSizeLimit);
        }
        return !stopped_;
    }

    void stop() { stopped_ = true; }

    // Only once the transfer has ended, when the transfer thread is done
    // with it.
    ServerSentEventParser takeParser() { return std::move(parser_); }

private:
    ServerSentEventParser parser_;
    const ServerSentEventParser::Dispatch received_;
    std::atomic<bool> stopped_{false};
};

}  // namespace

ServerSentEventParser::ServerSentEventParser(std::string lastEventId, std::size_t sizeLimit)
    : sizeLimit_(sizeLimit), idBuffer_(lastEventId), lastEventId_(std::move(lastEventId)) {}

void ServerSentEventParser::feed(std::string_view bytes, const Dispatch& dispatch) {
    while (!bytes.empty()) {
        // A CR that ended the last piece and the LF that starts this one are
        // one line end.
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (bytes.front() == '\n') {
                bytes.remove_prefix(1);
                continue;
            }
        }
        const auto end = bytes.find_first_of("\r\n");
        appendToLine(bytes.substr(0, end));
        if (end == std::string_view::npos) return;
        afterCarriageReturn_ = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
        endLine(dispatch);
    }
}

void ServerSentEventParser::reset() {
    line_.clear();
    lineDropped_ = false;
    afterCarriageReturn_ = false;
    atStreamStart_ = true;
    data_.clear();
    type_.clear();
    eventDropped_ = false;
    idBuffer_ = lastEventId_;
}

void ServerSentEventParser::appendToLine(std::string_view bytes) {
    if (lineDropped_ || bytes.empty()) return;
    if (line_.size() + bytes.size() > sizeLimit_) {
        std::string().swap(line_);
        lineDropped_ = true;
        dropEvent();
        return;
    }
    line_.append(bytes);
}

void ServerSentEventParser::endLine(const Dispatch& dispatch) {
    const bool streamStart = std::exchange(atStreamStart_, false);
    if (std::exchange(lineDropped_, false)) return;
    const std::string text = decodedUtf8(line_);
    line_.clear();
    std::string_view line = text;
    if (streamStart && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());

    if (line.empty()) return endEvent(dispatch);
    if (line.front() == ':') return;
    const auto colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    takeField(line.substr(0, colon), value);
}

void ServerSentEventParser::takeField(std::string_view name, std::string_view value) {
    if (name == "event") {
        type_ = value;
    } else if (name == "data") {
        if (eventDropped_) return;
        if (data_.size() + value.size() + 1 > sizeLimit_) return dropEvent();
        data_.append(value);
        data_ += '\n';
    } else if (name == "id") {
        if (value.find('\0') == std::string_view::npos) idBuffer_ = value;
    } else if (name == "retry") {
        if (const auto milliseconds = digitsValue(value)) retryMilliseconds_ = milliseconds;
    }
}

void ServerSentEventParser::endEvent(const Dispatch& dispatch) {
    // A dropped event still moves the last id on: asking for it again would
    // only bring the same oversized event back.
    lastEventId_ = idBuffer_;
    const bool dropped = std::exchange(eventDropped_, false);
    std::string data = std::exchange(data_, {});
    std::string type = std::exchange(type_, {});
    if (dropped || data.empty()) return;
    data.pop_back();  // the line feed after the last data line
    dispatch(ServerSentEvent{lastEventId_, type.empty() ? "message" : std::move(type), std::move(data)});
}

void ServerSentEventParser::dropEvent() {
    if (!eventDropped_) ++droppedEvents_;
    eventDropped_ = true;
    std::string().swap(data_);
}

bool isEventStreamResponse(const HttpTransferResponse& response) {
    if (response.statusCode != 200) return false;
    const auto field = fieldNamed(response.headerFields, "Content-Type");
    if (!field) return false;
    const std::string_view type = *field;
    return equalsIgnoringCase(trimmedBlanks(type.substr(0, type.find(';'))), "text/event-stream");
}

namespace {

constexpr std::string_view kDeliveriesReceived = "push: deliveries received";

// How many deliveries one turn of the main queue hands on.
constexpr std::size_t kDeliveriesPerTurn = 64;

// The deliveries parsed on the transfer thread and not yet taken by the main
// thread. A stream faster than the application can take is bounded here
// rather than in the main queue: past kHeldDeliveries, or
// kHeldDeliveryBytes of data, the oldest waiting are dropped (and said so),
// since the transfer thread must not wait (other transfers share it).
class DeliveryInbox {
public:
    struct Taken {
        std::vector<PushDelivery> deliveries;
        std::size_t dropped = 0;
        // More wait, and a task to take them is due.
        bool more = false;
    };

    // True when the main thread is to be asked to take what waits: no task
    // is on its way to do so.
    bool add(PushDelivery delivery) {
        std::lock_guard lock(mutex_);
        bytes_ += sizeOf(delivery);
        waiting_.push_back(std::move(delivery));
        while (waiting_.size() > ServerSentEventSource::kHeldDeliveries ||
               (bytes_ > ServerSentEventSource::kHeldDeliveryBytes && waiting_.size() > 1)) {
            bytes_ -= sizeOf(waiting_.front());
            waiting_.pop_front();
            ++dropped_;
        }
        return !std::exchange(taking_, true);
    }

    // Up to `most` of the oldest waiting.
    Taken take(std::size_t most) {
        Taken taken;
        std::lock_guard lock(mutex_);
        while (!waiting_.empty() && taken.deliveries.size() < most) {
            bytes_ -= sizeOf(waiting_.front());
            taken.deliveries.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        }
        taken.dropped = std::exchange(dropped_, 0);
        taken.more = !waiting_.empty();
        taking_ = taken.more;
        return taken;
    }

private:
    static std::size_t sizeOf(const PushDelivery& delivery) { return delivery.id.size() + delivery.data.size(); }

    std::mutex mutex_;
    std::deque<PushDelivery> waiting_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
    bool taking_ = false;
};

}  // namespace

// One start() to its stop(), on the main thread: the stream's connections
// one after another, and the waits between them. What other threads send it
// holds it weakly, and only the source holds it strongly, so nothing of a
// stopped session runs.
class ServerSentEventSource::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Options options, const std::string& lastId, std::function<void(PushDelivery)> delivered)
        : options_(std::move(options)), delivered_(std::move(delivered)), parser_(lastId) {}

    void connect() {
        timer_.reset();
        parser_.reset();
        HttpTransferRequest request;
        request.method = "GET";
        request.url = options_.url;
        request.headerFields = {{"Accept", "text/event-stream"}, {"Cache-Control", "no-cache"}};
        if (const auto& id = parser_.lastEventId(); isSendableEventId(id)) {
            request.headerFields.emplace_back("Last-Event-ID", id);
        }
        request.timeoutInterval = options_.idleTimeout;
        request.longLived = true;
        auto sink = std::make_shared<EventStreamSink>(std::move(parser_), received());
        request.bodySink = sink;
        sink_ = sink;
        auto finished = [weak = weak_from_this(), sink](HttpTransferResult result) mutable {
            mainQueue().post("push: delivery stream ended",
                             [weak, sink = std::move(sink), result = std::move(result)]() mutable {
                                 if (auto session = weak.lock()) session->ended(*sink, std::move(result));
                             });
        };
        transfer_ = http().start(std::move(request), std::move(finished));
    }

    void close() {
        closed_ = true;
        if (timer_) timers().cancel(*timer_);
        timer_.reset();
        if (sink_) sink_->stop();
        if (transfer_) transfer_->cancel();
        sink_.reset();
        transfer_.reset();
    }

private:
    // Runs on the transfer thread: the deliveries wait in the inbox, and one
    // task at a time on the main queue takes them over.
    ServerSentEventParser::Dispatch received() {
        return [weak = weak_from_this(), inbox = inbox_](ServerSentEvent event) {
            if (!isDeliveryType(event.type)) return;
            if (inbox->add({std::move(event.id), std::move(event.data)})) deliverLater(weak);
        };
    }

    static void deliverLater(std::weak_ptr<Session> weak) {
        mainQueue().post(kDeliveriesReceived, [weak = std::move(weak)] {
            if (auto session = weak.lock()) session->deliverWaiting();
        });
    }

    // A batch of what waits, then the main queue's other work gets its turn
    // before the next batch.
    void deliverWaiting() {
        auto taken = inbox_->take(kDeliveriesPerTurn);
        // Said when dropping starts and when the application has caught up,
        // not for every batch.
        if (taken.dropped != 0 && droppedInRun_ == 0) {
            log("push: the delivery stream runs ahead of the application; the oldest notifications waiting are "
                "dropped");
        }
        droppedInRun_ += taken.dropped;
        if (!taken.more && droppedInRun_ != 0) {
            log("push: {} notifications of the delivery stream were dropped", std::exchange(droppedInRun_, 0));
        }
        if (taken.more) deliverLater(weak_from_this());
        for (auto& delivery : taken.deliveries) {
            // A delivery may stop the source, and with it this session.
            if (closed_ || !delivered_) return;
            delivered_(std::move(delivery));
        }
    }

    void ended(EventStreamSink& sink, HttpTransferResult result) {
        if (&sink != sink_.get()) return;
        parser_ = sink.takeParser();
        sink_.reset();
        transfer_.reset();

        const auto& response = result.response;
        const std::string where = urlForLog(options_.url);
        if (response && response->statusCode == 204) {
            log("push: the delivery stream at {} answered 204 No Content and is not opened again", where);
            return;
        }
        const bool streamed = response && isEventStreamResponse(*response);
        failures_ = streamed ? 0 : std::min(failures_ + 1, kLongestFailureRun);
        const double base = parser_.retryMilliseconds() ? static_cast<double>(*parser_.retryMilliseconds()) / 1000
                                                        : options_.initialReconnectDelay;
        const double delay = reconnectDelay(base, failures_, options_.maximumReconnectDelay);
        if (!streamed) {
            log("push: the delivery stream at {} could not be read ({}); trying again in {} s", where,
                whyNotRead(result), delay);
        } else if (result.error) {
            log("push: the delivery stream at {} ended ({}); opening it again in {} s", where,
                result.error->description, delay);
        }
        timer_ = timers().schedule("push: reconnect delivery stream", delay, [weak = weak_from_this()] {
            if (auto session = weak.lock()) session->connect();
        });
    }

    const Options options_;
    const std::function<void(PushDelivery)> delivered_;
    // Shared with the transfer thread, which fills it.
    const std::shared_ptr<DeliveryInbox> inbox_ = std::make_shared<DeliveryInbox>();
    bool closed_ = false;
    std::size_t droppedInRun_ = 0;
    // Between connections; the sink holds it during one.
    ServerSentEventParser parser_;
    std::shared_ptr<EventStreamSink> sink_;
    std::shared_ptr<HttpTransfer> transfer_;
    std::optional<TimerId> timer_;
    unsigned failures_ = 0;
};

ServerSentEventSource::ServerSentEventSource(Options options) : options_(std::move(options)) {}

ServerSentEventSource::~ServerSentEventSource() { stop(); }

void ServerSentEventSource::start(const std::string& lastId, std::function<void(PushDelivery)> delivered) {
    stop();
    session_ = std::make_shared<Session>(options_, lastId, std::move(delivered));
    session_->connect();
}

void ServerSentEventSource::stop() {
    if (!session_) return;
    session_->close();
    session_.reset();
}

}  // namespace pallad::platform::push

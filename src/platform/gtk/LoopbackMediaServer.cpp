/*
 * Listens on a loopback port and hands each accepted socket to a self-owning connection object
 * that reads one HTTP request, checks it, maps its path back to an app URL and streams the file
 * found for that URL. The steps are chained through GIO callbacks on the main context: the head is
 * read until its blank line, the answer's head is written, then file reads and socket writes
 * alternate until the range is used up. The server and its connections share one state object
 * holding the lookup, the secret, the byte count and the cancellable. Stopping the server cancels
 * that object, and each connection then deletes itself in its next callback.
 */
#include "platform/gtk/LoopbackMediaServer.h"

#include <gio/gio.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/ByteRange.h"
#include "base/CBoundary.h"
#include "base/Log.h"
#include "base/MimeTypes.h"
#include "base/TextCase.h"
#include "base/URL.h"
#include "base/Uuid.h"
#include "platform/gtk/GlibHandles.h"

namespace pallad::platform {

// Held by shared pointer by the server and by each open connection, because a cancelled operation
// still reports back after the server object is gone and its callback reads this state.
struct LoopbackMediaServer::State : std::enable_shared_from_this<State> {
    FileLookup lookup;  // dropped when the server stops
    std::string secret;
    std::string host;  // "127.0.0.1:<port>", what the Host field must say
    std::string base;
    // A plain integer is enough: the callbacks that add to it run on the main context, not in
    // GIO's worker threads.
    std::uint64_t served = 0;
    // Passed to each asynchronous read and write, so a single cancel reaches every connection.
    GObjectRef<GCancellable> stopping{g_cancellable_new()};
    GObjectRef<GSocketService> service;
    gulong incomingHandler = 0;
};

namespace {

using State = LoopbackMediaServer::State;

// A request head larger than this is not the media player's.
constexpr std::size_t kLongestHead = 16 * 1024;
// How long a connection may take to send its head; once answered, the body
// waits as long as the player does (it stops reading while it has enough).
constexpr guint kHeadTimeoutSeconds = 10;
// What one file read and one socket write carry at most.
constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::size_t kSendBufferBytes = 256 * 1024;

struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> fields;

    // Names match without regard to case, and the first of several fields with the same name wins.
    // The value is returned as a copy; a missing field gives nullopt, which is distinct from a
    // field that is present but empty.
    std::optional<std::string> field(std::string_view name) const {
        for (const auto& [key, value] : fields) {
            if (lowercased(key) == lowercased(name)) return value;
        }
        return std::nullopt;
    }
};

// The result is a view into the caller's text, so it must not outlive it. Text of blanks alone
// comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "<method> <target> HTTP/1.x" and its fields, up to the blank line.
std::optional<Request> parseHead(std::string_view head) {
    Request request;
    auto lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const auto first = line.find(' ');
    // With no first space, `second` takes npos too, so the one check below covers a line with
    // either space missing before anything is cut from it.
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || !line.substr(second + 1).starts_with("HTTP/1.")) return std::nullopt;
    request.method = std::string(line.substr(0, first));
    request.target = std::string(line.substr(first + 1, second - first - 1));
    // `head` still ends with the last field's line break. For "GET /a HTTP/1.1\r\nHost: x\r\n" the
    // first break is at 15, so the field starts at 17 and ends at 24; the next start is 26, the
    // length of the text, which yields an empty field and ends the loop.
    while (lineEnd != std::string_view::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view field = head.substr(start, lineEnd - start);
        if (field.empty()) break;
        const auto colon = field.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        request.fields.emplace_back(std::string(trimmed(field.substr(0, colon))),
                                    std::string(trimmed(field.substr(colon + 1))));
    }
    return request;
}

// Compares all of it whatever differs first, so the time taken tells
// nothing about the secret.
bool sameSecret(std::string_view given, std::string_view secret) {
    // The loop below indexes both texts by the same position, so it needs equal lengths.
    if (given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // Once a differing pair sets a bit, OR keeps it set: 'a' against 'c' leaves 2, and no
        // later equal pair can clear it.
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return difference == 0;
}

// "/<secret>/<scheme>/<host><path>" → "<scheme>://<host><path>".
std::optional<std::string> appURLOf(std::string_view target, std::string_view secret) {
    // The size test comes first because the later ones index up to secret.size() + 1. With the
    // secret "k7", the shortest target to pass is "/k7/", whose second slash is at index 3.
    if (target.size() < secret.size() + 2 || target.front() != '/' ||
        !sameSecret(target.substr(1, secret.size()), secret) || target[secret.size() + 1] != '/') {
        return std::nullopt;
    }
    const std::string_view rest = target.substr(secret.size() + 2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string_view scheme = rest.substr(0, slash);
    // Keeps characters such as ':' or '%' out of the scheme, so the "://" added below is where the
    // scheme of the built URL ends.
    const bool schemeChars = std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    if (!schemeChars) return std::nullopt;
    return std::string(scheme) + "://" + std::string(rest.substr(slash + 1));
}

// A status added to the answers needs a case here, or it goes out with the text of 404.
const char* reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 405: return "Method Not Allowed";
        case 416: return "Range Not Satisfiable";
        default: return "Not Found";
    }
}

// One connection: one request read, answered and the connection closed.
// It owns itself between its asynchronous steps and goes when one fails,
// the server stops or the answer is sent.
class Connection {
public:
    // No smart pointer holds the new object: its address travels as the callback data of the
    // pending operation, and `then` deletes it. At most one operation may therefore be pending per
    // connection.
    static void begin(std::shared_ptr<State> state, GSocketConnection* socket) {
        (new Connection(std::move(state), socket))->readHead();
    }

private:
    // The signal lends the socket only for the length of the call, so the connection takes a
    // reference of its own.
    Connection(std::shared_ptr<State> state, GSocketConnection* socket)
        : state_(std::move(state)), socket_(retained(socket)) {
        GSocket* raw = g_socket_connection_get_socket(socket);
        g_socket_set_timeout(raw, kHeadTimeoutSeconds);
        // What the player has not asked for yet waits in the file, not in
        // the socket.
        g_socket_set_option(raw, SOL_SOCKET, SO_SNDBUF, static_cast<gint>(kSendBufferBytes), nullptr);
    }

    GInputStream* input() const { return g_io_stream_get_input_stream(G_IO_STREAM(socket_.get())); }
    GOutputStream* output() const { return g_io_stream_get_output_stream(G_IO_STREAM(socket_.get())); }
    GCancellable* stopping() const { return state_->stopping.get(); }

    // Runs the next step after an asynchronous one: `next` answers whether
    // it started another. Otherwise, or when the step failed, the server
    // stopped or `next` threw, the connection goes.
    template <typename Next>
    static void then(Connection* self, bool succeeded, Next&& next) noexcept {
        // The cancellable is checked even after a success, since an operation may have finished
        // just before the server stopped. `next` must not delete the connection itself, and
        // nothing may touch `self` after this call.
        const bool going = succeeded && !g_cancellable_is_cancelled(self->stopping()) &&
                           guardCallback("media connection", false, std::forward<Next>(next));
        if (!going) delete self;
    }

    // GIO fills `buffer_` after this method has returned, which is why the buffer is a member. The
    // 4096 asked for is the size of that array and must not exceed it.
    void readHead() {
        g_input_stream_read_async(
            input(), buffer_.data(), 4096, G_PRIORITY_DEFAULT, stopping(),
            [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
                GError* failure = nullptr;
                const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &failure);
                const GErrorHolder error(failure);
                auto* self = static_cast<Connection*>(data);
                // Zero bytes means the peer closed its side before the head was complete, and a
                // negative count is a failure; both end the connection without an answer.
                then(self, read > 0, [self, read] { return self->headRead(static_cast<std::size_t>(read)); });
            },
            this);
    }

    // Searches all that has arrived, not just the newest piece, so a blank line split between two
    // reads is still found. Whatever follows the blank line is ignored.
    bool headRead(std::size_t read) {
        head_.append(buffer_.data(), read);
        const auto end = head_.find("\r\n\r\n");
        // Keeps the line break of the last field and drops the blank line, the form `parseHead`
        // expects.
        if (end != std::string::npos) return answer(std::string_view(head_).substr(0, end + 2));
        if (head_.size() > kLongestHead) return false;
        readHead();
        return true;
    }

    // Returning false closes the connection without a reply, as for a head that does not parse;
    // refusals that deserve a status go through `sendHead` and return true, because the write is
    // then pending.
    bool answer(std::string_view head) {
        // The player may stop reading for as long as it likes.
        g_socket_set_timeout(g_socket_connection_get_socket(socket_.get()), 0);
        const auto request = parseHead(head);
        if (!request) return false;
        if (request->method != "GET" && request->method != "HEAD") return sendHead(405, {});
        const auto appURL = appURLOf(request->target, state_->secret);
        // A missing Host field is nullopt and never equals the server's own, so it is refused like
        // a foreign one. The lookup runs only after secret, scheme and host have passed.
        const auto file = appURL && request->field("Host") == state_->host && state_->lookup
                              ? state_->lookup(*appURL)
                              : std::nullopt;
        // `open` also sets `size_`, which the range calculation below depends on.
        if (!file || !open(*file)) return sendHead(404, {});

        const auto range = byteRangeOf(request->field("Range"), size_);
        const int status = range.kind == ByteRangeRequest::Kind::Part            ? 206
                           : range.kind == ByteRangeRequest::Kind::Unsatisfiable ? 416
                                                                                  : 200;
        // For a 1000-byte file and "bytes=200-499", first is 200 and length 300. Status 200 sends
        // from 0 for all 1000 bytes, and 416 has a length of 0.
        const std::uint64_t first = status == 206 ? range.first : 0;
        const std::uint64_t length = status == 206 ? range.length() : status == 200 ? size_ : 0;
        const auto url = URL::parse(*appURL);
        std::vector<std::pair<std::string, std::string>> fields = {
            {"Content-Type", mimeTypeForExtension(pathExtension(url ? url->path() : "")).value_or(
                                 "application/octet-stream")},
            {"Content-Length", std::to_string(length)},
            {"Accept-Ranges", "bytes"},
            {"Cache-Control", "no-cache"}};
        // Sent with 416 as well as 206, as HTTP lets an unsatisfiable answer state the file's size
        // there.
        if (status != 200) fields.emplace_back("Content-Range", contentRangeOf(range, size_));
        // A page asking in CORS mode gets the answer its own origin would
        // have given it: media of the page's origin stays its own.
        const auto origin = request->field("Origin");
        if (origin && url && *origin == url->scheme() + "://" + url->host()) {
            fields.emplace_back("Access-Control-Allow-Origin", *origin);
        }
        if (request->method == "GET" && first > 0 &&
            !g_seekable_seek(G_SEEKABLE(file_.get()), static_cast<goffset>(first), G_SEEK_SET, nullptr, nullptr)) {
            return false;
        }
        // HEAD gets the same fields as GET, Content-Length included, but with nothing remaining
        // `sendBody` ends at once.
        remaining_ = request->method == "GET" ? length : 0;
        return sendHead(status, fields);
    }

    // A regular file, opened for reading, and its size.
    bool open(const std::filesystem::path& path) {
        const GObjectRef<GFile> file(g_file_new_for_path(path.c_str()));
        // Opening a named pipe would wait for a writer, here on the main loop.
        const GObjectRef<GFileInfo> kind(
            g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        if (!kind || g_file_info_get_file_type(kind.get()) != G_FILE_TYPE_REGULAR) return false;
        file_.reset(g_file_read(file.get(), nullptr, nullptr));
        if (!file_) return false;
        // Asked of the opened stream rather than the path, so type and size belong to the file
        // that will be read even if the path was replaced since the first check.
        const GObjectRef<GFileInfo> info(g_file_input_stream_query_info(
            file_.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr));
        if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) return false;
        size_ = static_cast<std::uint64_t>(g_file_info_get_size(info.get()));
        return true;
    }

    bool sendHead(int status, std::vector<std::pair<std::string, std::string>> fields) {
        // Refusals pass no fields; the explicit zero length tells the client that no body follows.
        if (fields.empty()) fields.emplace_back("Content-Length", "0");
        out_ = fmt::format("HTTP/1.1 {} {}\r\n", status, reasonOf(status));
        for (const auto& [name, value] : fields) out_ += name + ": " + value + "\r\n";
        out_ += "Connection: close\r\n\r\n";
        // The write does not copy its data, so the text must stay in `out_`, unchanged, until the
        // callback runs.
        write(out_.data(), out_.size(), [this] { return sendBody(); });
        return true;
    }

    // Writes all of `data`, then runs `next` (which answers whether it
    // started another step).
    void write(const void* data, std::size_t size, std::function<bool()> next) {
        // A single slot suffices because writes never overlap on a connection.
        next_ = std::move(next);
        g_output_stream_write_all_async(
            output(), data, size, G_PRIORITY_DEFAULT, stopping(),
            [](GObject* source, GAsyncResult* result, gpointer self) noexcept {
                GError* failure = nullptr;
                const bool written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &failure);
                const GErrorHolder error(failure);
                auto* connection = static_cast<Connection*>(self);
                // The function is moved out before it runs: it may reach `write` again and fill
                // `next_`, which would otherwise destroy the function while it is executing.
                then(connection, written, [connection] { return std::exchange(connection->next_, nullptr)(); });
            },
            this);
    }

    // The next chunk: read in GIO's worker threads, written from the main
    // context.
    bool sendBody() {
        // False here is the normal end of an answer; `then` deletes the connection, which releases
        // the socket and the file.
        if (remaining_ == 0) return false;
        // Capped by what remains, so bytes past the requested range are never read. An answer of
        // 300000 bytes takes chunks of 262144 and 37856, if each read is filled.
        const auto wanted = static_cast<gsize>(std::min<std::uint64_t>(remaining_, kChunkBytes));
        // Allocates on the first chunk alone; the size is the same each time, so later calls reuse
        // the memory.
        chunk_.resize(kChunkBytes);
        g_input_stream_read_async(
            G_INPUT_STREAM(file_.get()), chunk_.data(), wanted, G_PRIORITY_DEFAULT, stopping(),
            [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
                GError* failure = nullptr;
                const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &failure);
                const GErrorHolder error(failure);
                auto* self = static_cast<Connection*>(data);
                // A file that shrank ends the answer short.
                then(self, read > 0, [self, read] {
                    // A read may return less than was asked for, so the write and the counters use
                    // the actual count. It never exceeds `remaining_`, which therefore cannot wrap
                    // below zero.
                    const auto size = static_cast<std::size_t>(read);
                    self->write(self->chunk_.data(), size, [self, size] {
                        // Counted after the whole chunk is written; a chunk whose write fails or
                        // is cancelled adds nothing.
                        self->state_->served += size;
                        self->remaining_ -= size;
                        return self->sendBody();
                    });
                    return true;
                });
            },
            this);
        return true;
    }

    std::shared_ptr<State> state_;
    GObjectRef<GSocketConnection> socket_;
    std::array<char, 4096> buffer_{};
    std::string head_;
    std::string out_;
    GObjectRef<GFileInputStream> file_;
    std::uint64_t size_ = 0;
    std::uint64_t remaining_ = 0;
    std::vector<char> chunk_;
    std::function<bool()> next_;
};

}  // namespace

std::unique_ptr<LoopbackMediaServer> LoopbackMediaServer::start(FileLookup lookup) {
    auto state = std::make_shared<State>();
    state->lookup = std::move(lookup);
    state->secret = randomHexToken(16);
    state->service.reset(g_socket_service_new());
    const GObjectRef<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
    // Port 0 lets the system choose a free port. The one chosen comes back in `effective`, so
    // `host` and `base` can be built only after the listener has its address.
    const GObjectRef<GSocketAddress> address(g_inet_socket_address_new(loopback.get(), 0));
    GSocketAddress* effective = nullptr;
    GError* failure = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(state->service.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &failure)) {
        const GErrorHolder error(failure);
        log("The app's audio and video cannot be served: {}", error ? error->message : "no port");
        return nullptr;
    }
    const GObjectRef<GSocketAddress> bound(effective);
    state->host = fmt::format("127.0.0.1:{}", g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get())));
    state->base = "http://" + state->host + "/" + state->secret;
    state->incomingHandler = g_signal_connect(
        state->service.get(), "incoming",
        G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer data) noexcept -> gboolean {
            guardCallback("media connection", [&] {
                // The handler is given a bare pointer, valid because the destructor disconnects it
                // before the server lets go of the state. Each connection takes its own share from
                // it.
                Connection::begin(static_cast<State*>(data)->shared_from_this(), connection);
            });
            return TRUE;
        }),
        state.get());
    g_socket_service_start(state->service.get());
    return std::unique_ptr<LoopbackMediaServer>(new LoopbackMediaServer(std::move(state)));
}

LoopbackMediaServer::LoopbackMediaServer(std::shared_ptr<State> state) : state_(std::move(state)) {}

// New connections are shut out first, then the running ones are cancelled. Their callbacks arrive
// later on the main context and find the state alive through their own shares.
LoopbackMediaServer::~LoopbackMediaServer() {
    g_signal_handler_disconnect(state_->service.get(), state_->incomingHandler);
    g_socket_service_stop(state_->service.get());
    g_socket_listener_close(G_SOCKET_LISTENER(state_->service.get()));
    // Open connections end at their next step.
    state_->lookup = nullptr;
    g_cancellable_cancel(state_->stopping.get());
}

const std::string& LoopbackMediaServer::base() const { return state_->base; }

// Counts file content over all connections, partial answers included; response heads are not part
// of it.
std::uint64_t LoopbackMediaServer::bodyBytesServed() const { return state_->served; }

}  // namespace pallad::platform

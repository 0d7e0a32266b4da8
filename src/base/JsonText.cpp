/*
 * Writes Json values as text and reads text back, with logging helpers on top. Writer walks a
 * value recursively, appends to the caller's string and stops at the first failure, which
 * writeJson passes on as a reason. The two reading helpers share one parser and differ in the
 * top-level kinds they accept. scriptLiteral goes through the JSON library's own dump instead,
 * which can replace invalid text where Writer refuses it.
 */
#include "base/JsonText.h"

#include <cstring>

#include <charconv>
#include <cmath>

#include "base/JsonParser.h"
#include "base/Utf8.h"
#include "base/Log.h"

namespace pallad {
namespace {

class Writer {
public:
    Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

    // `depth` is the number of containers around the value. write and container call each other,
    // and the depth limit in container bounds that recursion.
    bool write(const Json& value, int depth) {
        switch (value.type()) {
            case Json::value_t::null: out_ += "null"; return true;
            case Json::value_t::boolean: out_ += value.get<bool>() ? "true" : "false"; return true;
            case Json::value_t::number_integer: return number(value.get<std::int64_t>());
            case Json::value_t::number_unsigned: return number(value.get<std::uint64_t>());
            case Json::value_t::number_float: return floating(value.get<double>());
            case Json::value_t::string: return string(value.get_ref<const std::string&>());
            case Json::value_t::array: return container(value, depth, '[', ']');
            case Json::value_t::object: return container(value, depth, '{', '}');
            // One byte buffer anywhere inside makes the whole write fail.
            case Json::value_t::binary: return fail("a byte buffer is not a JSON value");
            case Json::value_t::discarded: break;
        }
        return fail("a discarded value is not a JSON value");
    }

    const std::string& error() const { return error_; }

private:
    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }

    template <typename T>
    bool number(T n) {
        // 32 characters hold the longest results, 20 for a 64-bit integer and 24 for a double, so
        // the error code is not looked at. Doubles get the shortest form that reads back the same:
        // 1.0 is written as "1", which parseJson then reads as an unsigned integer.
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
        out_.append(buffer, result.ptr);
        return true;
    }

    bool floating(double d) {
        if (!std::isfinite(d)) return fail("a number that is not finite has no JSON form");
        return number(d);
    }

    void newline(int depth) {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    bool container(const Json& value, int depth, char open, char close) {
        // The outermost container has depth 0, so exactly kMaxJsonDepth may be nested, the same
        // number the parser accepts.
        if (depth >= kMaxJsonDepth) return fail("nesting too deep");
        out_ += open;
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out_ += ',';
            first = false;
            if (pretty_) newline(depth + 1);
            if (value.is_object()) {
                if (!string(it.key())) return false;
                out_ += pretty_ ? ": " : ":";
            }
            if (!write(*it, depth + 1)) return false;
        }
        // `first` is still set when there were no elements, so an empty container stays "[]" or
        // "{}" even in pretty form.
        if (pretty_ && !first) newline(depth);
        out_ += close;
        return true;
    }

    bool string(const std::string& s) {
        static constexpr char kHex[] = "0123456789abcdef";
        static constexpr std::size_t kClosingRoom = 256;
        // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and fail
        // the comparisons below.
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const std::size_t size = s.size();
        // With room for the brackets that close its containers: a large
        // string must not be copied again for the last few characters.
        out_.reserve(out_.size() + size + kClosingRoom);
        out_ += '"';
        std::size_t run = 0;  // start of the bytes not yet copied
        std::size_t i = 0;
        while (i < size) {
            while (size - i >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                if (jsonStringWordNeedsAttention(w)) break;
                i += 8;
            }
            // The word loop may end exactly at the end, where there is no byte left to read.
            if (i == size) break;
            const unsigned char c = p[i];
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t n = utf8SequenceLength(p + i, size - i);
                if (n == 0) return fail("a string is not valid UTF-8");
                // U+2028 and U+2029 end a line in older script engines.
                if (n == 3 && c == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9)) {
                    // Copies what came before and moves the run past the three raw bytes, so that
                    // the escape takes their place. Other sequences simply stay in the run.
                    out_.append(s, run, i - run);
                    out_ += p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
                    run = i + n;
                }
                i += n;
                continue;
            }
            out_.append(s, run, i - run);
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    out_ += "\\u00";
                    out_ += kHex[c >> 4];
                    out_ += kHex[c & 0xF];
            }
            // The run starts after the escaped character, which must not be copied raw as well.
            run = ++i;
        }
        out_.append(s, run, size - run);
        out_ += '"';
        return true;
    }

    std::string& out_;
    bool pretty_;
    std::string error_;
};

std::optional<Json> parse(std::string_view text, std::string& error) { return parseJson(text, &error); }

}  // namespace

// Appends to `out` without clearing it. After a failure the part written so far is still there, so
// a caller has to drop it.
bool writeJson(const Json& value, std::string& out, bool pretty, std::string* error) {
    Writer writer(out, pretty);
    if (writer.write(value, 0)) return true;
    if (error) *error = writer.error();
    return false;
}

std::optional<std::string> pld_JSONString(const Json& container) {
    const bool isObject = container.is_object();
    std::string out;
    std::string error;
    if (!container.is_array() && !isObject) {
        error = "the top level must be an array or object";
    } else if (writeJson(container, out, isObject, &error)) {
        return out;
    }
    if (isObject) log("NSDictionary JSONString error: {}", error);
    else log("NSArray JSONString error: {}", error);
    return std::nullopt;
}

std::optional<Json> pld_JSONObject(std::string_view text) {
    std::string error;
    auto value = parse(text, error);
    // Valid text such as "5" parses but is dropped here, and is logged like a syntax error.
    if (value && !value->is_array() && !value->is_object()) {
        error = "the top level is not an array or object";
        value.reset();
    }
    if (!value) log("NSString JSONObject error: {}, Malformed Data: {}", error, oneLine(text));
    return value;
}

// Any top-level kind passes, so the text "null" gives an optional that holds a JSON null, while an
// empty optional means the text was invalid.
std::optional<Json> pld_JSONFragment(std::string_view text) {
    std::string error;
    auto value = parse(text, error);
    if (!value) log("NSString JSONObject error: {}", error);
    return value;
}

std::string jsonForLog(const Json& value) {
    std::string out;
    // Half-written text is dropped for a fixed marker, so a value that cannot be encoded does not
    // disturb the logging.
    if (!writeJson(value, out, false)) return "<unencodable>";
    return out;
}

std::string scriptLiteral(std::string_view text) {
    // The -1 keeps it on one line and `true` escapes all that is not ASCII, U+2028 and U+2029
    // included. With `replace`, invalid UTF-8 becomes U+FFFD where the default handler would
    // throw.
    return Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace pallad

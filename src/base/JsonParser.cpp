/*
 * Builds a Json value from text in one forward pass. parseDocument handles the containers with a
 * stack of its own and hands other values to the scalar methods, which move the shared cursor p_
 * past what they read. A failure returns false up through the callers, while fail() keeps its
 * reason and place for run() to report. The parser points into the caller's text, which must stay
 * alive until run() returns.
 */
#include "base/JsonParser.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "base/JsonText.h"
#include "base/Utf8.h"

namespace pallad {
namespace {

// Half a surrogate pair, which the page's JSON.stringify writes as a \u
// escape of its own, reads as this character: the page's UTF-8 conversion
// does the same with such text, and no UTF-8 can hold the half itself.
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// An instance serves one run: neither the cursor nor the recorded error is ever reset.
class Parser {
public:
    explicit Parser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()), begin_(p_) {}

    std::optional<Json> run(std::string* error) {
        Json root;
        // A value filled halfway before a failure stays in `root` and is dropped with it.
        if (parseDocument(root)) return root;
        if (error) *error = fmt::format("syntax error at byte {}: {}", errorAt_ - begin_, error_);
        return std::nullopt;
    }

private:
    bool fail(const char* what) {
        // The first failure wins, so a general message from a caller cannot hide a precise one.
        // The place is p_ at the time of the call, so methods must not move on before failing.
        if (error_.empty()) {
            error_ = what;
            errorAt_ = p_;
        }
        return false;
    }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // Iterative over containers: `stack` holds the open ones.
    bool parseDocument(Json& root) {
        // The pointers stay valid because only the innermost open container grows. Adding to it
        // may move its elements, but those are closed by then and no longer on the stack.
        std::vector<Json*> stack;
        std::string key;
        Json* slot = &root;  // where the next value goes
        for (;;) {
            skipSpace();
            if (p_ == end_) return fail("unexpected end of text");
            const char c = *p_;
            if (c == '[' || c == '{') {
                // Counts the containers already open: kMaxJsonDepth of them may be nested, and one
                // more is refused.
                if (stack.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return fail("nesting too deep");
                ++p_;
                *slot = c == '[' ? Json::array() : Json::object();
                stack.push_back(slot);
                skipSpace();
                // An empty container must be caught here, as openSlot always adds an element.
                // There is no such test after a comma, so "[1,]" fails on the bracket as an
                // invalid value.
                if (p_ < end_ && *p_ == (c == '[' ? ']' : '}')) {
                    ++p_;
                    // The closed container is now itself a finished value, so control goes on to
                    // the loop below as it does after a scalar.
                    stack.pop_back();
                } else {
                    if (!(slot = openSlot(*stack.back(), key))) return false;
                    continue;
                }
            } else if (!parseScalar(*slot)) {
                return false;
            }
            // After a value: close containers or move to the next element.
            for (;;) {
                // Once the outermost value is finished only blanks may follow. In "[[1]]" the two
                // brackets after the 1 are both closed by this loop before it gets here.
                if (stack.empty()) {
                    skipSpace();
                    return p_ == end_ || fail("unexpected text after the value");
                }
                Json& container = *stack.back();
                skipSpace();
                if (p_ == end_) return fail("unexpected end of text");
                if (*p_ == ',') {
                    ++p_;
                    skipSpace();
                    if (!(slot = openSlot(container, key))) return false;
                    break;
                }
                if (*p_ != (container.is_array() ? ']' : '}')) return fail("expected ',' or the end of a container");
                ++p_;
                stack.pop_back();
            }
        }
    }

    // Makes room for the next element of `container` (reading the member name
    // of an object) and returns it.
    Json* openSlot(Json& container, std::string& key) {
        if (container.is_array()) {
            // The null is a placeholder that the value read next overwrites.
            container.push_back(nullptr);
            return &container.back();
        }
        // parseString skips the opening quote without looking, so it has to be checked here.
        if (p_ == end_ || *p_ != '"') {
            fail("expected a member name");
            return nullptr;
        }
        if (!parseString(key)) return nullptr;
        skipSpace();
        if (p_ == end_ || *p_ != ':') {
            fail("expected ':'");
            return nullptr;
        }
        ++p_;
        // A repeated name finds its old member and keeps that place: {"a":1,"b":2,"a":3} gives a =
        // 3, then b = 2.
        Json& value = container[key];
        value = nullptr;  // a repeated name: the last value wins
        return &value;
    }

    bool parseScalar(Json& out) {
        // The caller has made sure that a character is there. What starts no other kind of value
        // goes to parseNumber, which refuses it as an invalid value.
        switch (*p_) {
            case '"': {
                std::string s;
                if (!parseString(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't': return literal("true", out, true);
            case 'f': return literal("false", out, false);
            case 'n': return literal("null", out, nullptr);
            default: return parseNumber(out);
        }
    }

    template <typename V>
    bool literal(std::string_view word, Json& out, V value) {
        // The length is tested first so that memcmp stays inside the text. Letters after the word
        // are left to the caller: "truex" fails on the x.
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return fail("invalid literal");
        }
        p_ += word.size();
        out = value;
        return true;
    }

    // Checks the JSON grammar by hand and converts afterwards, since from_chars alone would also
    // take forms that JSON forbids, such as "01".
    bool parseNumber(Json& out) {
        const char* start = p_;
        auto digits = [this] {
            const char* from = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
            return p_ - from;
        };
        const bool negative = p_ < end_ && *p_ == '-';
        if (negative) ++p_;
        // A leading zero is the whole integer part: "012" reads as 0, and the caller then refuses
        // the "12".
        if (p_ < end_ && *p_ == '0') ++p_;
        else if (digits() == 0) return fail("invalid value");
        bool integral = true;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            integral = false;
            if (digits() == 0) return fail("invalid number");
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            integral = false;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (digits() == 0) return fail("invalid number");
        }
        // Only numbers without fraction and exponent become integers, so "1.0" stays a double. One
        // that does not fit, such as 18446744073709551616, falls through to the double below.
        if (integral) {
            if (negative) {
                std::int64_t v;
                if (std::from_chars(start, p_, v).ec == std::errc()) return (out = v), true;
            } else {
                std::uint64_t v;
                if (std::from_chars(start, p_, v).ec == std::errc()) return (out = v), true;
            }
        }
        double d;
        const auto result = std::from_chars(start, p_, d);
        // from_chars gives the same error for both directions and leaves `d` unset, so strtod
        // decides: 1e-400 becomes 0, while 1e400 becomes infinity and is refused.
        if (result.ec == std::errc::result_out_of_range) {
            // Too small rounds to zero, as in the page; too large has no value.
            d = std::strtod(std::string(start, p_).c_str(), nullptr);
            if (!std::isfinite(d)) return fail("number out of range");
        } else if (result.ec != std::errc()) {
            return fail("invalid number");
        }
        out = d;
        return true;
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The value of the four hex digits at `at`; false when they are not.
    static bool hex4(const char* at, std::uint32_t& value) {
        // Reads four bytes without a bounds check, so callers first make sure they are there. Each
        // digit shifts the value by four bits: "00e9" gives 0xE9.
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(at[i]);
            if (h < 0) return false;
            value = value << 4 | static_cast<std::uint32_t>(h);
        }
        return true;
    }

    bool readHex4(std::uint32_t& value) {
        if (end_ - p_ < 4) return fail("incomplete \\u escape");
        if (!hex4(p_, value)) return fail("invalid \\u escape");
        // The cursor moves only on success, so an error points at the first of the four
        // characters.
        p_ += 4;
        return true;
    }

    // The lead byte holds the top bits and each following byte six more: U+00E9 becomes C3 A9.
    // Surrogate halves must have been replaced before, as their encoded form is not valid UTF-8.
    static void appendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool parseEscape(std::string& out) {
        if (p_ == end_) return fail("unexpected end of text");
        // Entered with the cursor just past the backslash.
        const char c = *p_++;
        switch (c) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            // Steps back so that the error names the offending character and not the one after it.
            default: --p_; return fail("invalid escape");
        }
        std::uint32_t cp;
        if (!readHex4(cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low;
            // Looks ahead without moving: the second escape is consumed only when it completes the
            // pair.
            if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u' && hex4(p_ + 2, low) && low >= 0xDC00 &&
                low <= 0xDFFF) {
                p_ += 6;
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
                cp = kReplacementCharacter;  // the escape that follows is read on its own
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low half that comes here has no high half before it, as a proper pair was consumed
            // whole above.
            cp = kReplacementCharacter;
        }
        appendUtf8(out, cp);
        return true;
    }

    bool parseString(std::string& out) {
        ++p_;  // opening quote
        out.clear();
        // Start of the bytes not yet copied. They are appended in one piece at an escape or the
        // closing quote, so a string without escapes is copied once.
        const char* run = p_;
        for (;;) {
            // Skips eight plain bytes at a time. A word that is flagged, or a rest shorter than
            // eight, is left to the single steps below; memcpy allows any alignment.
            while (end_ - p_ >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p_, 8);
                if (jsonStringWordNeedsAttention(w)) break;
                p_ += 8;
            }
            if (p_ == end_) return fail("unterminated string");
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (c == '\\') {
                out.append(run, p_);
                ++p_;
                if (!parseEscape(out)) return false;
                // The escape has been appended in decoded form, so the next run starts behind it.
                run = p_;
            } else if (c < 0x20) {
                return fail("control character in string");
            } else if (c >= 0x80) {
                const std::size_t n = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p_), static_cast<std::size_t>(end_ - p_));
                if (n == 0) return fail("invalid UTF-8 in string");
                // A valid sequence stays in the run and is copied unchanged.
                p_ += n;
            } else {
                ++p_;
            }
        }
    }

    // The text need not end in a NUL, so each read through p_ has to be preceded by a comparison
    // with end_.
    const char* p_;
    const char* end_;
    const char* begin_;
    // Meaningful only once error_ is set.
    const char* errorAt_ = nullptr;
    std::string error_;
};

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string* error) { return Parser(text).run(error); }

}  // namespace pallad

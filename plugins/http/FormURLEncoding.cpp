/*
 * Writes a Json value as form text by walking it depth first and building each key from the path
 * to the value. queryStringFromParameters starts a QueryWriter at the root without a key; write()
 * recurses through objects and arrays and appends one pair for each scalar or null. A failure is
 * stored in the writer and its false return unwinds the recursion, so result() gives the error
 * instead of partial text.
 */
#include "FormURLEncoding.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/JsonText.h"
#include "base/URL.h"

namespace pallad {
namespace {

// The text of a scalar: numbers in their shortest decimal form (so 2.0 is
// "2", as the page wrote it), booleans as 1 and 0.
std::string scalarText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number_float()) {
        char buffer[32];
        // The shortest form of a double takes at most 24 characters, so the buffer suffices and
        // the error code needs no check.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>());
        return std::string(buffer, written.ptr);
    }
    return value.dump();  // integers
}

class QueryWriter {
public:
    // `key` is absent at the top level only: there an object's members stand
    // under their own names rather than "[name]".
    bool write(const std::string* key, const Json& value, int depth) {
        // Bounds the recursion, and so the stack, for deeply nested input.
        if (depth > kMaxJsonDepth) return fail("the parameters are nested too deeply");
        const std::string outer = key ? *key : std::string();
        if (value.is_object()) {
            std::vector<const Json::object_t::value_type*> members;
            // Pointers are sorted, so no member value is copied.
            for (const auto& member : value.get_ref<const Json::object_t&>()) members.push_back(&member);
            std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
            for (const auto* member : members) {
                // {"a":{"b":[1,2]}} passes through "a", "a[b]" and "a[b][]", and comes out as
                // "a%5Bb%5D%5B%5D=1&a%5Bb%5D%5B%5D=2". An empty object or array writes nothing.
                const std::string inner = key ? outer + "[" + member->first + "]" : member->first;
                if (!write(&inner, member->second, depth + 1)) return false;
            }
            return true;
        }
        if (value.is_array()) {
            const std::string inner = outer + "[]";
            for (const auto& element : value)
                if (!write(&inner, element, depth + 1)) return false;
            return true;
        }
        if (value.is_binary()) return fail("a byte buffer cannot be form-encoded");
        // A flag rather than a test for empty text: a null under an empty key writes no
        // characters, yet counts as a pair.
        if (wrotePair_) text_ += '&';
        wrotePair_ = true;
        text_ += percentEscapeFormComponent(outer);
        if (!value.is_null()) text_ += "=" + percentEscapeFormComponent(scalarText(value));
        return true;
    }

    SerializationResult<std::string> result() && {
        if (error_) return std::move(*error_);
        return std::move(text_);
    }

private:
    bool fail(std::string message) {
        error_ = SerializationError{std::move(message)};
        return false;
    }

    std::string text_;
    bool wrotePair_ = false;
    std::optional<SerializationError> error_;
};

}  // namespace

std::string percentEscapeFormComponent(std::string_view text) { return URL::percentEncode(text, "-._~/?"); }

SerializationResult<std::string> queryStringFromParameters(const Json& parameters) {
    QueryWriter writer;
    writer.write(nullptr, parameters, 0);
    return std::move(writer).result();
}

}  // namespace pallad

/*
 * Builds the answers that plugins return, each a status with an optional JSON value, and turns
 * that value into JSON text. The factories end in the two-argument constructor; byte buffers leave
 * the message empty and keep their raw bytes instead. Such a result then has two routes: message()
 * builds the Base64 object and caches it, while appendArgumentsAsJSON() writes the same shape
 * straight from the bytes as long as no message is cached.
 */
#include "core/PLDPluginResult.h"

#include <array>
#include <atomic>

#include "base/Base64.h"
#include "base/JsonText.h"
#include "base/Log.h"

namespace pallad {
namespace {

// One flag for the whole process, atomic so that one thread may set it while another reads it.
std::atomic<bool> gIsVerbose{false};

}  // namespace

// The status is the index into the table, so the strings must stay in the numeric order of
// PLDCommandStatus: 0 gives "No result" and 9 gives "Error". A status of 10 or more returns
// `unknown`, which is static so that the returned reference stays valid.
const std::string& org_orrin_pallad_CommandStatusMsgs(PLDCommandStatus status) {
    static const std::array<std::string, 10> messages = {
        "No result",   "OK",       "Class not found", "Illegal access", "Instantiation error",
        "Malformed url", "IO error", "Invalid action",  "JSON error",     "Error",
    };
    static const std::string unknown;
    return status < messages.size() ? messages[status] : unknown;
}

PLDPluginResult::PLDPluginResult(PLDCommandStatus status, std::optional<Json> message)
    : status_(status), message_(std::move(message)) {}

PLDPluginResult PLDPluginResult::resultWithStatus(PLDCommandStatus status) { return {status, std::nullopt}; }

PLDPluginResult PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus status, std::string message) {
    return {status, Json(std::move(message))};
}

// The value is stored as given, without a check that it is an array; the dictionary factory is
// just as lenient.
PLDPluginResult PLDPluginResult::resultWithStatusMessageAsArray(PLDCommandStatus status, Json array) {
    return {status, std::move(array)};
}

PLDPluginResult PLDPluginResult::resultWithStatusMessageAsDictionary(PLDCommandStatus status, Json dictionary) {
    return {status, std::move(dictionary)};
}

PLDPluginResult PLDPluginResult::resultWithStatusMessageAsInt(PLDCommandStatus status, std::int32_t message) {
    return {status, Json(message)};
}

PLDPluginResult PLDPluginResult::resultWithStatusMessageAsNSInteger(PLDCommandStatus status, std::int64_t message) {
    return {status, Json(message)};
}

// A separate unsigned overload keeps values above 9223372036854775807 from turning negative on
// their way into Json.
PLDPluginResult PLDPluginResult::resultWithStatusMessageAsNSUInteger(PLDCommandStatus status,
                                                                    std::uint64_t message) {
    return {status, Json(message)};
}

PLDPluginResult PLDPluginResult::resultWithStatusMessageAsDouble(PLDCommandStatus status, double message) {
    return {status, Json(message)};
}

PLDPluginResult PLDPluginResult::resultWithStatusMessageAsBool(PLDCommandStatus status, bool message) {
    return {status, Json(message)};
}

PLDPluginResult PLDPluginResult::resultWithStatusMessageAsArrayBuffer(PLDCommandStatus status,
                                                                     std::span<const std::uint8_t> bytes) {
    // Kept as bytes: the page may fetch them as they are, and Base64 is only
    // made for a page that takes them in the message.
    return resultWithStatusMessageAsArrayBuffer(status, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

PLDPluginResult PLDPluginResult::resultWithStatusMessageAsArrayBuffer(PLDCommandStatus status,
                                                                     std::vector<std::uint8_t>&& bytes) {
    PLDPluginResult result(status, std::nullopt);
    // Held as a shared constant vector, so copying the result copies a pointer and not the buffer.
    result.bytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return result;
}

const std::optional<Json>& PLDPluginResult::message() const {
    if (bytes_ && !message_) message_ = messageFromArrayBuffer(*bytes_);
    return message_;
}

PLDPluginResult PLDPluginResult::resultWithStatusMessageAsMultipart(PLDCommandStatus status, const Json& messages) {
    return {status, messageFromMultipart(messages)};
}

PLDPluginResult PLDPluginResult::resultWithStatusMessageToErrorObject(PLDCommandStatus status, std::int32_t code) {
    return {status, Json{{"code", code}}};
}

std::optional<std::string> PLDPluginResult::argumentsAsJSON() const {
    std::string out;
    // A failed encoding may leave part of the text in `out`; being local, it is dropped here.
    if (!appendArgumentsAsJSON(out)) return std::nullopt;
    return out;
}

bool PLDPluginResult::appendArgumentsAsJSON(std::string& out) const {
    // The same text as encoding the message inside a one-element array and
    // dropping the brackets, without copying the message into an array.
    static const Json null;
    // Base64 turns 3 bytes into 4 characters, so 3,000,000 bytes reserve 4,000,000 characters; the
    // extra 64 covers the 35 characters of wrapper and a padded last group.
    if (bytes_ && !message_) {
        // Written straight from the bytes: the message's own text would be a
        // second copy of megabytes.
        out.reserve(out.size() + bytes_->size() / 3 * 4 + 64);
        // The keys must match those of messageFromArrayBuffer(), because which of the two produces
        // the text depends on whether message() ran before.
        out += R"({"PLDType":"ArrayBuffer","data":")";
        appendBase64(*bytes_, out);
        out += "\"}";
        return true;
    }
    std::string error;
    if (!writeJson(message_ ? *message_ : null, out, false, &error)) {
        log("NSArray JSONString error: {}", error);
        return false;
    }
    return true;
}

void PLDPluginResult::setVerbose(bool verbose) { gIsVerbose = verbose; }

bool PLDPluginResult::isVerbose() { return gIsVerbose; }

Json PLDPluginResult::messageFromArrayBuffer(std::span<const std::uint8_t> bytes) {
    // Built member by member: an initializer list would copy the text.
    Json message = Json::object();
    message["PLDType"] = "ArrayBuffer";
    message["data"] = base64Encode(bytes);
    return message;
}

// Binary elements are wrapped and others copied unchanged: "a" followed by the bytes 1, 2, 3 gives
// "a" and an ArrayBuffer object with the data "AQID". An input that is not an array gives an empty
// list of messages.
Json PLDPluginResult::messageFromMultipart(const Json& messages) {
    Json parts = Json::array();
    if (messages.is_array()) {
        for (const Json& element : messages) {
            parts.push_back(element.is_binary() ? messageFromArrayBuffer(element.get_binary()) : element);
        }
    }
    return Json{{"PLDType", "MultiPart"}, {"messages", std::move(parts)}};
}

}  // namespace pallad

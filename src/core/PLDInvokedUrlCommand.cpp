/*
 * Turns a JSON array of callback id, service, action and arguments into a command, and back again
 * for the log. The other factories go through takeCommandFromJson: commandFromJson gives it a copy
 * and withArguments an array it has just built. All checks and decoding come before anything is
 * moved out, so a refused entry is still whole when the caller logs it. The finished arguments are
 * held as shared constant JSON, which the accessors copy from.
 */
#include "core/PLDInvokedUrlCommand.h"

#include "base/Base64.h"
#include "core/PLDPluginResult.h"
#include "base/Log.h"

namespace pallad {
namespace {

// Null matches no kind, and Number takes integers and fractions alike. ByteBuffer matches only an
// argument that has already been decoded to binary.
bool isOfKind(const Json& value, PLDArgumentKind kind) {
    switch (kind) {
        case PLDArgumentKind::String: return value.is_string();
        case PLDArgumentKind::Number: return value.is_number();
        case PLDArgumentKind::Boolean: return value.is_boolean();
        case PLDArgumentKind::Dictionary: return value.is_object();
        case PLDArgumentKind::Array: return value.is_array();
        case PLDArgumentKind::ByteBuffer: return value.is_binary();
    }
    return false;
}

// A string element, or empty for null; nothing for any other kind.
std::optional<std::string> nameElement(const Json& element) {
    if (element.is_null()) return std::string();
    if (element.is_string()) return element.get<std::string>();
    return std::nullopt;
}

// What the page sent instead of a command array, for the log.
std::string notACommandArray(const Json& entry) {
    // An array gets here only when it has fewer than four elements.
    if (entry.is_array()) return fmt::format("it has {} elements", entry.size());
    switch (entry.type()) {
        case Json::value_t::null: return "it is null";
        case Json::value_t::object: return "it is an object";
        case Json::value_t::string: return "it is a string";
        case Json::value_t::boolean: return "it is a boolean";
        default: return "it is a number";
    }
}

using DecodedBuffers = std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>;

// Decodes the top-level arguments in array-buffer shape; nested ones stay as
// they are. A present "data" that is not Base64 text refuses the whole
// command, and `failed` names that argument: handing the plugin an empty or
// undecoded buffer instead would let it act on bytes the page never sent.
// Nothing is changed until all decode.
std::optional<DecodedBuffers> decodeArrayBuffers(const Json& arguments, std::size_t& failed) {
    DecodedBuffers buffers;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Json& argument = arguments[i];
        if (!argument.is_object()) continue;
        auto type = argument.find("PLDType");
        auto data = argument.find("data");
        // A record with missing or null data is left as an ordinary object rather than refused.
        if (type == argument.end() || *type != "ArrayBuffer" || data == argument.end() || data->is_null()) continue;
        std::optional<std::vector<std::uint8_t>> bytes;
        // Data of another kind, such as a number, leaves bytes unset and is refused just like bad
        // Base64.
        if (data->is_string()) bytes = base64Decode(data->get_ref<const std::string&>());
        if (!bytes) {
            failed = i;
            return std::nullopt;
        }
        // The index goes with the bytes so the caller can replace the right argument: a plain
        // string followed by a record with data "AQI=" gives one pair, index 1 with bytes 1 and 2.
        buffers.emplace_back(i, std::move(*bytes));
    }
    return buffers;
}

}  // namespace

std::optional<PLDInvokedUrlCommand> PLDInvokedUrlCommand::commandFromJson(const Json& entry) {
    Json copy = entry;
    return takeCommandFromJson(copy);
}

// On success the callback id and arguments have been moved out of the entry. The error text is
// written only for a buffer that does not decode; for a malformed entry it stays as it was, and
// the command queue uses that difference to decide whether to answer the page.
std::optional<PLDInvokedUrlCommand> PLDInvokedUrlCommand::takeCommandFromJson(Json& entry,
                                                                          std::string* argumentError) {
    // Must come first, since the elements up to index 3 are read below. Elements past the fourth
    // are ignored.
    if (!entry.is_array() || entry.size() < 4) {
        log("{}: {}.", kNotACommandArray, notACommandArray(entry));
        return std::nullopt;
    }
    // A null service or action becomes an empty name and passes here; PLDCommandQueue::execute
    // then refuses it, with an answer if there is a callback id.
    auto className = nameElement(entry[1]);
    auto methodName = nameElement(entry[2]);
    if ((!entry[0].is_null() && !entry[0].is_string()) || !className || !methodName || !entry[3].is_array()) {
        log("ERROR: A command element has the wrong kind: callback id must be a string or null, service and "
            "action strings, arguments an array.");
        return std::nullopt;
    }
    std::size_t failed = 0;
    auto buffers = decodeArrayBuffers(entry[3], failed);
    if (!buffers) {
        log("ERROR: Argument {} of '{}.{}' is an ArrayBuffer whose data is not valid Base64.", failed,
            oneLine(*className), oneLine(*methodName));
        if (argumentError) *argumentError = fmt::format("argument {} is not valid Base64", failed);
        return std::nullopt;
    }

    PLDInvokedUrlCommand command;
    // A null id leaves the command without one, which means the page asked for no answer.
    if (entry[0].is_string()) command.callbackId_ = std::move(entry[0].get_ref<std::string&>());
    command.className_ = std::move(*className);
    command.methodName_ = std::move(*methodName);
    Json arguments = std::move(entry[3]);
    // Replacing elements in place shifts nothing, so the indexes noted while decoding still hold.
    for (auto& [index, bytes] : *buffers) arguments[index] = Json::binary(std::move(bytes));
    command.arguments_ = std::make_shared<const Json>(std::move(arguments));
    return command;
}

std::optional<PLDInvokedUrlCommand> PLDInvokedUrlCommand::withArguments(Json arguments,
                                                                        std::optional<std::string> callbackId,
                                                                        std::string className,
                                                                        std::string methodName) {
    Json entry = Json::array();
    entry.push_back(callbackId ? Json(std::move(*callbackId)) : Json());
    entry.push_back(std::move(className));
    entry.push_back(std::move(methodName));
    // Arguments that are not an array are replaced by an empty one. Records in array-buffer shape
    // are decoded here as well, so bad Base64 makes this factory return nothing.
    entry.push_back(arguments.is_array() ? std::move(arguments) : Json::array());
    return takeCommandFromJson(entry);
}

Json PLDInvokedUrlCommand::asJson() const {
    Json arguments = Json::array();
    for (const Json& argument : *arguments_) {
        // JSON text has no binary kind, so decoded buffers are turned back into a message before
        // they can be logged.
        arguments.push_back(argument.is_binary() ? PLDPluginResult::messageFromArrayBuffer(argument.get_binary())
                                                 : argument);
    }
    return Json::array({callbackId_ ? Json(*callbackId_) : Json(), className_, methodName_, std::move(arguments)});
}

std::optional<Json> PLDInvokedUrlCommand::argumentAtIndex(std::size_t index) const {
    const Json& arguments = this->arguments();
    // An index past the end and an explicit null look the same to the caller.
    if (index >= arguments.size() || arguments[index].is_null()) return std::nullopt;
    return arguments[index];
}

Json PLDInvokedUrlCommand::argumentAtIndex(std::size_t index, Json defaultValue,
                                           std::optional<PLDArgumentKind> kind) const {
    auto argument = argumentAtIndex(index);
    // With arguments 5 and null, asking for a String at index 0 gives the default because 5 is a
    // number, and index 1 gives it because of the null. Without a kind, index 0 gives 5.
    if (!argument || (kind && !isOfKind(*argument, *kind))) return defaultValue;
    return std::move(*argument);
}

}  // namespace pallad

#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/PLDCommandStatus.h"
#include "base/Json.h"

namespace pallad {

// One answer of a plugin to the page: a status, an optional JSON message and
// whether the page keeps the callback for further answers.
class PLDPluginResult {
public:
    PLDPluginResult() = default;  // status "No result", no message
    PLDPluginResult(PLDCommandStatus status, std::optional<Json> message);

    static PLDPluginResult resultWithStatus(PLDCommandStatus status);
    static PLDPluginResult resultWithStatusMessageAsString(PLDCommandStatus status, std::string message);
    static PLDPluginResult resultWithStatusMessageAsArray(PLDCommandStatus status, Json array);
    static PLDPluginResult resultWithStatusMessageAsDictionary(PLDCommandStatus status, Json dictionary);
    static PLDPluginResult resultWithStatusMessageAsInt(PLDCommandStatus status, std::int32_t message);
    static PLDPluginResult resultWithStatusMessageAsNSInteger(PLDCommandStatus status, std::int64_t message);
    static PLDPluginResult resultWithStatusMessageAsNSUInteger(PLDCommandStatus status, std::uint64_t message);
    static PLDPluginResult resultWithStatusMessageAsDouble(PLDCommandStatus status, double message);
    static PLDPluginResult resultWithStatusMessageAsBool(PLDCommandStatus status, bool message);
    static PLDPluginResult resultWithStatusMessageAsArrayBuffer(PLDCommandStatus status,
                                                                std::span<const std::uint8_t> bytes);
    // The same, taking the bytes without a copy.
    static PLDPluginResult resultWithStatusMessageAsArrayBuffer(PLDCommandStatus status,
                                                                std::vector<std::uint8_t>&& bytes);
    // Elements that are byte buffers travel in array-buffer shape.
    static PLDPluginResult resultWithStatusMessageAsMultipart(PLDCommandStatus status, const Json& messages);
    // {"code": code}
    static PLDPluginResult resultWithStatusMessageToErrorObject(PLDCommandStatus status, std::int32_t code);

    PLDCommandStatus status() const { return status_; }
    // A byte buffer's message, {"PLDType": "ArrayBuffer", "data": Base64},
    // is made on first use (not safe to race with another first use).
    const std::optional<Json>& message() const;
    // The bytes of a byte-buffer result; null for any other message.
    const std::shared_ptr<const std::vector<std::uint8_t>>& bytes() const { return bytes_; }
    bool keepCallback() const { return keepCallback_; }

    void setKeepCallback(bool keep) { keepCallback_ = keep; }
    void setKeepCallbackAsBool(bool keep) { setKeepCallback(keep); }

    // The plugin's own slot; never encoded or sent.
    const std::any& associatedObject() const { return associatedObject_; }
    void setAssociatedObject(std::any object) { associatedObject_ = std::move(object); }

    // The message as the JSON text of the value alone ("null" when absent).
    // Nothing when the message is not a JSON value (the failure is logged).
    std::optional<std::string> argumentsAsJSON() const;
    // The same text appended to `out`; false (and `out` partly written) on
    // failure.
    bool appendArgumentsAsJSON(std::string& out) const;

    // A class-level flag for plugins; nothing in the bridge reads it.
    static void setVerbose(bool verbose);
    static bool isVerbose();

    static Json messageFromArrayBuffer(std::span<const std::uint8_t> bytes);
    static Json messageFromMultipart(const Json& messages);

private:
    PLDCommandStatus status_ = PLDCommandStatus_NO_RESULT;
    mutable std::optional<Json> message_;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    bool keepCallback_ = false;
    std::any associatedObject_;
};

}  // namespace pallad

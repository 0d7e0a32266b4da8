#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace pallad {

// Starts the log line for a page's message that is not a command array; the
// reason follows it.
inline constexpr std::string_view kNotACommandArray =
    "ERROR: A command must be an array of callback id, service, action and arguments";

// The kinds an argument can be required to have.
enum class PLDArgumentKind { String, Number, Boolean, Dictionary, Array, ByteBuffer };

// One call from the page: callback id, service, action and arguments.
// Arguments that arrived in array-buffer shape hold byte buffers.
class PLDInvokedUrlCommand {
public:
    // Builds a command from the page's array [callbackId, service, action,
    // arguments]. Refused (logged, nothing returned) when the array has fewer
    // than four elements, an element has the wrong kind, or an array buffer's
    // "data" is not valid Base64. A null service or action is kept as empty
    // and turned away when the command is executed.
    static std::optional<PLDInvokedUrlCommand> commandFromJson(const Json& jsonEntry);

    // The same, moving the parts out of `jsonEntry` instead of copying them;
    // when refused, `jsonEntry` is left as it was, for the caller's log. A
    // refusal for an argument that cannot be read, when all else is right, is
    // also described in `argumentError`, so that the call can be answered.
    static std::optional<PLDInvokedUrlCommand> takeCommandFromJson(Json& jsonEntry,
                                                                   std::string* argumentError = nullptr);

    // Stores the parts and rewrites array-buffer arguments into byte buffers.
    // Refused (logged) when an array buffer's "data" is not valid Base64.
    static std::optional<PLDInvokedUrlCommand> withArguments(Json arguments, std::optional<std::string> callbackId,
                                                             std::string className, std::string methodName);

    // The argument at `index`, or nothing when it is missing or null.
    std::optional<Json> argumentAtIndex(std::size_t index) const;
    // The argument at `index`, or `defaultValue` when it is missing, null or
    // (when a kind is required) not of that kind.
    Json argumentAtIndex(std::size_t index, Json defaultValue,
                         std::optional<PLDArgumentKind> kind = std::nullopt) const;

    // The command as the page sent it, byte buffers back in array-buffer
    // shape: for log lines.
    Json asJson() const;

    const Json& arguments() const { return *arguments_; }
    const std::optional<std::string>& callbackId() const { return callbackId_; }
    const std::string& className() const { return className_; }
    const std::string& methodName() const { return methodName_; }

private:
    PLDInvokedUrlCommand() = default;

    // Shared: commands are copied into background work, and an argument may
    // be a large byte buffer.
    std::shared_ptr<const Json> arguments_;
    std::optional<std::string> callbackId_;
    std::string className_;
    std::string methodName_;
};

}  // namespace pallad

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace pallad {

// Deepest nesting of arrays and objects that the bridge accepts or writes.
// Deeper values are refused rather than risking the stack.
inline constexpr int kMaxJsonDepth = 512;

// Writes `value` as JSON text. Compact unless `pretty` (two-space indents,
// one member per line). Fails for values that are not JSON: byte buffers,
// non-finite numbers, strings that are not UTF-8, nesting beyond the limit.
// U+2028 and U+2029 are escaped so that the text is also a valid script.
// On failure returns false and describes the reason in `error`.
bool writeJson(const Json& value, std::string& out, bool pretty, std::string* error = nullptr);

// Encodes a container for the log and the page: arrays compactly, objects
// pretty-printed. On failure logs "NSArray JSONString error: ..." or
// "NSDictionary JSONString error: ..." and returns nothing.
std::optional<std::string> pld_JSONString(const Json& container);

// Parses text whose top level is an array or object. On failure logs
// "NSString JSONObject error: <reason>, Malformed Data: <text>".
std::optional<Json> pld_JSONObject(std::string_view text);

// Parses text that may also be a bare scalar. On failure logs
// "NSString JSONObject error: <reason>".
std::optional<Json> pld_JSONFragment(std::string_view text);

// Compact JSON for a log line; "<unencodable>" when the value is not JSON.
std::string jsonForLog(const Json& value);

// `text` as a JSON string literal that is also safe inside a script: every
// character beyond ASCII is escaped, U+2028 and U+2029 included (older
// engines end a script line at them), and broken UTF-8 becomes U+FFFD rather
// than an exception.
std::string scriptLiteral(std::string_view text);

}  // namespace pallad

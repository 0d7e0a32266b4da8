#pragma once

#include <string>
#include <string_view>

#include "HttpMessage.h"
#include "base/Json.h"

namespace pallad {

// Escapes a form key or value: every byte of the UTF-8 text other than ASCII
// letters, digits and "-._~/?" becomes "%" and two upper-case hex digits, so
// "&", "=", "[" and "]" can never be mistaken for structure.
std::string percentEscapeFormComponent(std::string_view text);

// The form text of `parameters`: object members in ascending key order, nested
// objects as "outer[inner]", array elements as "key[]", pairs "key=value"
// joined with "&", a null value as the key alone; true and false as 1 and 0.
// A top-level value that is not an object stands under an empty key. Fails for
// byte buffers (they have no form text) and for nesting beyond kMaxJsonDepth.
SerializationResult<std::string> queryStringFromParameters(const Json& parameters);

}  // namespace pallad

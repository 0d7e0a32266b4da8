#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "platform/Push.h"

namespace pallad::push {

// A client's JSON text form as the page's record: an object, or nothing
// when the text does not parse as one.
std::optional<Json> recordFromJsonText(std::string_view text);

// {"from": previous, "to": next}, each with the value under `oldKey` moved to
// `newKey`; where `oldKey` is absent, `newKey` stays absent. A state that is
// not an object is given as it is.
Json renameStateChangesKey(const Json& from, const Json& to, const std::string& oldKey, const std::string& newKey);

// The page's record of a click in an in-app message (all six keys).
Json inAppClickRecord(const platform::InAppMessageAction& action);

}  // namespace pallad::push

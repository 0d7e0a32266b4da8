#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace pallad {

// The member `name` of `object` when it is a string; null when it is absent,
// of another type, or `object` is no object.
inline const std::string* stringMember(const Json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The same as a copy, for values that outlive the object.
inline std::optional<std::string> stringMemberCopy(const Json& object, std::string_view name) {
    const auto* text = stringMember(object, name);
    return text ? std::optional(*text) : std::nullopt;
}

// The text, or JSON null for none.
inline Json textOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace pallad

/*
 * Turns what the push client reports into JSON records for the page, refusing text that is not an
 * object.
 */
#include "PushRecords.h"

#include "base/JsonMembers.h"
#include "base/JsonParser.h"

namespace pallad::push {

std::optional<Json> recordFromJsonText(std::string_view text) {
    auto parsed = parseJson(text);
    // Valid JSON is not enough: `[1]` or `3` parses and is still refused.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(*parsed);
}

Json renameStateChangesKey(const Json& from, const Json& to, const std::string& oldKey, const std::string& newKey) {
    const auto renamed = [&](Json state) {
        if (!state.is_object()) return state;
        const auto found = state.find(oldKey);
        if (found == state.end()) return state;
        // The value is moved out first, because the erase ends the element `found` points to.
        // Erasing before inserting also keeps the entry when both keys are equal.
        Json value = std::move(*found);
        state.erase(oldKey);
        state[newKey] = std::move(value);
        return state;
    };
    return {{"from", renamed(from)}, {"to", renamed(to)}};
}

Json inAppClickRecord(const platform::InAppMessageAction& action) {
    const auto entry = [&](const char* key) -> Json {
        // A missing entry becomes null, so the record keeps its key either way.
        if (!action.json.is_object()) return nullptr;
        const auto found = action.json.find(key);
        return found != action.json.end() ? *found : Json(nullptr);
    };
    return {
        {"clickName", textOrNull(action.clickName)},
        {"clickUrl", textOrNull(action.clickUrl)},
        {"firstClick", action.firstClick},
        {"closesMessage", action.closesMessage},
        {"outcomes", entry("outcomes")},
        {"tags", entry("tags")},
    };
}

}  // namespace pallad::push

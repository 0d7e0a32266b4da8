/*
 * Keeps a JSON object in memory and mirrors it to a file when one is given. The constructor loads
 * the file, lookups copy values out under the mutex, and each change edits the object, calls
 * save() and puts the earlier object back if that fails. A process-wide slot holds the store that
 * the application shares.
 */
#include "core/PLDUserDefaults.h"

#include "base/Files.h"
#include "base/JsonParser.h"
#include "base/JsonText.h"
#include "core/ProcessWide.h"
#include "base/Log.h"

namespace pallad {
namespace {

// The slot is never deleted, so it stays usable while other statics are destroyed at exit.
ProcessWide<std::shared_ptr<PLDUserDefaults>>& standardSlot() {
    static auto* slot = new ProcessWide<std::shared_ptr<PLDUserDefaults>>(std::make_shared<PLDUserDefaults>());
    return *slot;
}

}  // namespace

PLDUserDefaults::PLDUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code ec;
    // No file yet is not damage: the store starts empty and nothing is logged.
    if (!std::filesystem::exists(*file_, ec)) return;
    // Preset for a failed read, where parseJson() does not run and so cannot supply a reason.
    std::string error = "cannot be read";
    auto content = readFile(*file_);
    auto values = content ? parseJson(*content, &error) : std::nullopt;
    if (values && values->is_object()) {
        values_ = std::move(*values);
        return;
    }
    if (values) error = "the top level is not an object";
    auto aside = *file_;
    aside += ".damaged";
    std::filesystem::rename(*file_, aside, ec);
    log("User defaults in {} are damaged ({}); starting empty, the file was kept as {}", file_->string(), error,
        aside.string());
}

std::shared_ptr<PLDUserDefaults> PLDUserDefaults::standardUserDefaults() { return standardSlot().get(); }

void PLDUserDefaults::setStandardUserDefaults(std::shared_ptr<PLDUserDefaults> defaults) {
    // Null is replaced by a new in-memory store, so the slot does not become null.
    standardSlot().set(defaults ? std::move(defaults) : std::make_shared<PLDUserDefaults>());
}

std::optional<Json> PLDUserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> PLDUserDefaults::stringForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

bool PLDUserDefaults::setObject(Json value, std::string_view key) {
    std::lock_guard lock(mutex_);
    // A full copy taken before the edit lets a failed save undo it; the lock hides the state in
    // between from readers.
    const Json previous = values_;
    values_[std::string(key)] = std::move(value);
    if (save()) return true;
    values_ = previous;
    return false;
}

bool PLDUserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    const Json previous = values_;
    values_.erase(std::string(key));
    if (save()) return true;
    values_ = previous;
    return false;
}

// The caller must hold mutex_, which is not recursive and so must not be locked again here.
// Without a file this succeeds before any encoding.
bool PLDUserDefaults::save() {
    if (!file_) return true;
    std::string text;
    std::string error;
    if (!writeJson(values_, text, true, &error)) {
        log("User defaults could not be encoded: {}", error);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(file_->parent_path(), ec);
    if (auto failure = writeFileAtomically(*file_, text)) {
        log("User defaults could not be saved: {}", *failure);
        return false;
    }
    return true;
}

}  // namespace pallad

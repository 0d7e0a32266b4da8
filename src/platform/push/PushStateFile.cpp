#include "platform/push/PushStateFile.h"

#include "base/Files.h"
#include "base/JsonParser.h"
#include "base/JsonText.h"
#include "base/Log.h"

namespace pallad::platform::push {

Json PushStateFile::load() const {
    if (!file_) return Json::object();
    const auto text = readFile(*file_);
    if (!text) return Json::object();
    auto state = parseJson(*text);
    if (state && state->is_object()) return std::move(*state);
    log("Push: the kept state in {} is damaged; starting afresh", file_->string());
    return Json::object();
}

void PushStateFile::save(const Json& state) const {
    if (!file_) return;
    std::string text;
    if (!writeJson(state, text, false)) {
        log("Push: the state cannot be written as JSON");
        return;
    }
    if (auto failure = writePrivateFileAtomically(*file_, text)) log("Push: cannot keep the state: {}", *failure);
}

}  // namespace pallad::platform::push

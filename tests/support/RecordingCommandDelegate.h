#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/PLDCommandDelegate.h"
#include "core/PLDPluginResult.h"

namespace pallad::test {

// A command delegate with no page behind it: keeps the results a plugin
// sends, by callback id, after encoding them as the bridge would.
class RecordingCommandDelegate final : public PLDCommandDelegate {
public:
    std::optional<std::string> pathForResource(std::string_view) const override { return std::nullopt; }
    std::shared_ptr<PLDPlugin> getCommandInstance(std::string_view) override { return nullptr; }
    void sendPluginResult(const PLDPluginResult& result, const std::optional<std::string>& callbackId) override {
        encodedBytes += result.argumentsAsJSON().value_or("").size();
        results.emplace(callbackId.value_or(""), result);
    }
    void evalJs(const std::string&) override {}
    void evalJs(const std::string&, bool) override {}
    void runInBackground(std::function<void()> work) override { work(); }
    Json settings() const override { return Json::object(); }
    PLDUrlTransformer urlTransformer() const override { return nullptr; }
    void setUrlTransformer(PLDUrlTransformer) override {}

    std::multimap<std::string, PLDPluginResult> results;
    std::size_t encodedBytes = 0;
};

}  // namespace pallad::test

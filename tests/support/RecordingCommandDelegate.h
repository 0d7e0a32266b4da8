#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/PLDCommandDelegate.h"
#include "core/PLDPlugin.h"
#include "core/PLDPluginResult.h"
#include "platform/Platform.h"

namespace pallad::test {

// A command delegate with no page behind it: keeps the results a plugin
// sends, by callback id, after encoding them as the bridge would.
class RecordingCommandDelegate final : public PLDCommandDelegate {
public:
    std::optional<std::string> pathForResource(std::string_view) const override { return std::nullopt; }
    std::shared_ptr<PLDPlugin> getCommandInstance(std::string_view name) override {
        const auto found = plugins.find(name);
        return found == plugins.end() ? nullptr : found->second;
    }
    std::shared_ptr<PLDPlugin> getCommandInstanceOfClass(std::string_view className) override {
        for (const auto& [name, plugin] : plugins)
            if (plugin->className() == className) return plugin;
        return nullptr;
    }
    // Callable from any thread, as the real one.
    void sendPluginResult(const PLDPluginResult& result, const std::optional<std::string>& callbackId) override {
        // Encoded as the page would receive it, though nobody reads the text.
        (void)result.argumentsAsJSON();
        {
            std::lock_guard lock(mutex_);
            results_.emplace(callbackId.value_or(""),
                             keepMessages ? result : PLDPluginResult::resultWithStatus(result.status()));
        }
        if (resultArrived) resultArrived();
    }
    void evalJs(const std::string&) override {}
    void evalJs(const std::string&, bool) override {}
    void runInBackground(std::function<void()> work) override {
        platform::backgroundQueue().dispatch("runInBackground", std::move(work));
    }
    Json settings() const override { return preferences; }
    PLDUrlTransformer urlTransformer() const override { return transformer; }
    void setUrlTransformer(PLDUrlTransformer value) override { transformer = std::move(value); }

    // The preferences plugins read (keys lower-cased) and the URL hook.
    Json preferences = Json::object();
    PLDUrlTransformer transformer;

    // Off: only the status of each result is kept (benchmarks of large
    // results measure the encoding, not a copy the page never makes).
    bool keepMessages = true;
    // The plugins other plugins find by service name; set before use.
    std::map<std::string, std::shared_ptr<PLDPlugin>, std::less<>> plugins;
    // Called after each result is kept, on the thread that sent it.
    std::function<void()> resultArrived;

    std::vector<PLDPluginResult> resultsFor(const std::string& callbackId) const {
        std::lock_guard lock(mutex_);
        std::vector<PLDPluginResult> found;
        for (auto [it, end] = results_.equal_range(callbackId); it != end; ++it) found.push_back(it->second);
        return found;
    }
    std::size_t count(const std::string& callbackId) const {
        std::lock_guard lock(mutex_);
        return results_.count(callbackId);
    }

private:
    mutable std::mutex mutex_;
    std::multimap<std::string, PLDPluginResult> results_;
};

}  // namespace pallad::test

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/PLDPluginResult.h"
#include "base/Json.h"

namespace pallad {

class PLDPlugin;

// A URL-rewriting hook that plugins may set and read.
using PLDUrlTransformer = std::function<std::string(const std::string& url)>;

// What every plugin reaches the page and the host through.
class PLDCommandDelegate {
public:
    virtual ~PLDCommandDelegate() = default;

    // The absolute path of a file of the web folder, or nothing.
    virtual std::optional<std::string> pathForResource(std::string_view path) const = 0;
    virtual std::shared_ptr<PLDPlugin> getCommandInstance(std::string_view pluginName) = 0;
    // The plugin of a class, whatever feature name the configuration gives
    // it (created on first use like any other), or nothing when no feature
    // maps to the class. `commandInstanceOfClass<T>()` below is the typed form.
    virtual std::shared_ptr<PLDPlugin> getCommandInstanceOfClass(std::string_view className) = 0;
    // Callable from any thread.
    virtual void sendPluginResult(const PLDPluginResult& result, const std::optional<std::string>& callbackId) = 0;
    // Runs the script on a later turn of the main loop.
    virtual void evalJs(const std::string& js) = 0;
    // As above when `scheduledOnRunLoop`; otherwise at once, on the main thread.
    virtual void evalJs(const std::string& js, bool scheduledOnRunLoop) = 0;
    virtual void runInBackground(std::function<void()> work) = 0;
    // The preferences, keys lower-cased.
    virtual Json settings() const = 0;
    virtual PLDUrlTransformer urlTransformer() const = 0;
    virtual void setUrlTransformer(PLDUrlTransformer transformer) = 0;
};

// The plugin of class `Plugin` (by its kClassName) that `delegate` reaches.
template <typename Plugin>
std::shared_ptr<Plugin> commandInstanceOfClass(PLDCommandDelegate& delegate) {
    return std::dynamic_pointer_cast<Plugin>(delegate.getCommandInstanceOfClass(Plugin::kClassName));
}

// Answers one command from any thread. Background work takes one with it
// when it is dispatched, so that it never reads the plugin's links, which the
// main thread clears at teardown; once the host is gone the answer is dropped.
class PLDResultSender {
public:
    PLDResultSender(std::weak_ptr<PLDCommandDelegate> delegate, std::optional<std::string> callbackId)
        : delegate_(std::move(delegate)), callbackId_(std::move(callbackId)) {}

    void operator()(const PLDPluginResult& result) const {
        if (auto delegate = delegate_.lock()) delegate->sendPluginResult(result, callbackId_);
    }

private:
    std::weak_ptr<PLDCommandDelegate> delegate_;
    std::optional<std::string> callbackId_;
};

}  // namespace pallad

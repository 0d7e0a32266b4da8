#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/PLDPluginResult.h"
#include "platform/Json.h"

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

}  // namespace pallad

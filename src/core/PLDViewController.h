#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Json.h"

namespace pallad {

class PLDCommandDelegateImpl;
class PLDCommandQueue;
class PLDPlugin;
class PLDWebViewEngineProtocol;

// The host of the bridge: owns the command queue, the command delegate, the
// plugin registry (one instance per plugin class) and the web view engine.
class PLDViewController : public std::enable_shared_from_this<PLDViewController> {
public:
    // Creates a controller (or a subclass) and runs its one-time
    // initialisation, which needs the controller to be shared already.
    template <typename Controller = PLDViewController, typename... Args>
    static std::shared_ptr<Controller> create(Args&&... args) {
        auto controller = std::make_shared<Controller>(std::forward<Args>(args)...);
        controller->initialize();
        return controller;
    }

    PLDViewController();
    virtual ~PLDViewController();

    PLDViewController(const PLDViewController&) = delete;
    PLDViewController& operator=(const PLDViewController&) = delete;

    // Registry.
    // The plugin for a feature name (any letter case), created on first use.
    std::shared_ptr<PLDPlugin> getCommandInstance(std::string_view pluginName);
    void registerPluginWithClassName(const std::shared_ptr<PLDPlugin>& plugin, const std::string& className);
    void registerPluginWithPluginName(const std::shared_ptr<PLDPlugin>& plugin, std::string_view pluginName);

    // Lower-cased feature name to plugin class name.
    const std::map<std::string, std::string>& pluginsMap() const { return pluginsMap_; }
    void setPluginsMap(std::map<std::string, std::string> map);
    const std::unordered_map<std::string, std::shared_ptr<PLDPlugin>>& pluginObjects() const {
        return pluginObjects_;
    }
    const std::vector<std::string>& startupPluginNames() const { return startupPluginNames_; }
    void setStartupPluginNames(std::vector<std::string> names) { startupPluginNames_ = std::move(names); }

    // Preferences, keys lower-cased.
    const Json& settings() const { return settings_; }
    void setSettings(Json settings) { settings_ = std::move(settings); }

    // The application bundle and its web folder.
    const std::filesystem::path& bundlePath() const { return bundlePath_; }
    void setBundlePath(std::filesystem::path path) { bundlePath_ = std::move(path); }
    const std::string& wwwFolderName() const { return wwwFolderName_; }
    void setWwwFolderName(std::string name) { wwwFolderName_ = std::move(name); }
    // The application's executable name, for module-qualified class names.
    const std::string& executableName() const { return executableName_; }
    void setExecutableName(std::string name) { executableName_ = std::move(name); }

    // A file of the web folder: "dir/name" is looked up as "name" inside
    // "<www>/dir". Nothing when there is no such file.
    std::optional<std::string> pathForResource(std::string_view path) const;

    std::shared_ptr<PLDWebViewEngineProtocol> webViewEngine() const { return webViewEngine_; }
    void setWebViewEngine(std::shared_ptr<PLDWebViewEngineProtocol> engine) { webViewEngine_ = std::move(engine); }

    std::shared_ptr<PLDCommandQueue> commandQueue() const { return commandQueue_; }
    std::shared_ptr<PLDCommandDelegateImpl> commandDelegate() const { return commandDelegate_; }

protected:
    // One-time initialisation; a subclass that overrides it calls it first.
    virtual void initialize();

private:
    std::shared_ptr<PLDPlugin> createPlugin(const std::string& className);

    bool initialized_ = false;
    std::shared_ptr<PLDCommandQueue> commandQueue_;
    std::shared_ptr<PLDCommandDelegateImpl> commandDelegate_;
    std::shared_ptr<PLDWebViewEngineProtocol> webViewEngine_;

    std::map<std::string, std::string> pluginsMap_;
    std::unordered_map<std::string, std::shared_ptr<PLDPlugin>> pluginObjects_;
    std::vector<std::string> startupPluginNames_;
    Json settings_ = Json::object();

    std::filesystem::path bundlePath_;
    std::string wwwFolderName_ = "www";
    std::string executableName_;
};

}  // namespace pallad

#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/PLDPlugin.h"

namespace pallad {

class PLDViewController;

// The host's plugins: feature names mapped to plugin classes, and one
// instance per class, created on first use and kept for the host's life.
// Every plugin is linked to the host, its command delegate and its engine
// before it initialises.
class PLDPluginRegistry {
public:
    // The registry is a part of `host`, which outlives it.
    explicit PLDPluginRegistry(PLDViewController& host);

    PLDPluginRegistry(const PLDPluginRegistry&) = delete;
    PLDPluginRegistry& operator=(const PLDPluginRegistry&) = delete;

    // Takes a parsed configuration (feature names lower-cased) and drops
    // every instance.
    void configure(std::map<std::string, std::string> pluginsMap, std::vector<std::string> startupPluginNames);
    // Creates the plugins the configuration starts with, each timed.
    void createStartupPlugins();

    // The plugin for a feature name (any letter case), created on first use.
    std::shared_ptr<PLDPlugin> getCommandInstance(std::string_view pluginName);
    // The plugin of class T, for plugins that find one another by class
    // whatever the feature is called; created on first use. Nothing when no
    // feature maps to the class.
    template <typename T>
    std::shared_ptr<T> instanceOfClass() {
        return std::dynamic_pointer_cast<T>(instanceOfClassName(T::kClassName));
    }
    std::shared_ptr<PLDPlugin> instanceOfClassName(std::string_view className);

    void registerPluginWithClassName(const std::shared_ptr<PLDPlugin>& plugin, const std::string& className);
    void registerPluginWithPluginName(const std::shared_ptr<PLDPlugin>& plugin, std::string_view pluginName);

    // Lower-cased feature name to plugin class name.
    const std::map<std::string, std::string>& pluginsMap() const { return pluginsMap_; }
    void setPluginsMap(std::map<std::string, std::string> map);
    // The plugins as they are now, for a walk that may create more.
    std::vector<std::shared_ptr<PLDPlugin>> pluginSnapshot() const;
    const std::unordered_map<std::string, std::shared_ptr<PLDPlugin>>& pluginObjects() const { return pluginObjects_; }
    const std::vector<std::string>& startupPluginNames() const { return startupPluginNames_; }

    // Whether a plugin holds work that a memory purge must not interrupt;
    // each such plugin is logged.
    bool delaysMemoryPurge() const;

    // Teardown: clears every plugin's links; the instances stay until
    // removeAll().
    void disposeAll();
    void removeAll();

private:
    std::shared_ptr<PLDPlugin> instanceFor(const std::string& className, std::string_view pluginName);
    std::shared_ptr<PLDPlugin> createPlugin(const std::string& className);

    PLDViewController& host_;
    std::map<std::string, std::string> pluginsMap_;
    std::unordered_map<std::string, std::shared_ptr<PLDPlugin>> pluginObjects_;
    std::vector<std::string> startupPluginNames_;
};

}  // namespace pallad

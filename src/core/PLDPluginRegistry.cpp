/*
 * Resolves feature names to classes and classes to live plugins. Lookups by feature and by class
 * both end in instanceFor(), which returns the stored instance or has one created from the class
 * table, then linked, stored and initialised. configure() has to come before
 * createStartupPlugins(), which works through the names it stored.
 */
#include "core/PLDPluginRegistry.h"

#include <algorithm>

#include "base/Log.h"
#include "base/TextCase.h"
#include "core/PLDBundle.h"
#include "core/PLDCommandDelegateImpl.h"
#include "core/PLDPluginClassTable.h"
#include "core/PLDTimer.h"
#include "core/PLDViewController.h"

namespace pallad {

PLDPluginRegistry::PLDPluginRegistry(PLDViewController& host) : host_(host) { pluginObjects_.reserve(20); }

void PLDPluginRegistry::configure(std::map<std::string, std::string> pluginsMap,
                                  std::vector<std::string> startupPluginNames) {
    // Stored as given: lookups lower-case the name they are asked for, so a key with capitals
    // would not be found by feature name.
    pluginsMap_ = std::move(pluginsMap);
    startupPluginNames_ = std::move(startupPluginNames);
    removeAll();
}

void PLDPluginRegistry::createStartupPlugins() {
    if (startupPluginNames_.empty()) return;
    PLDTimer::start("TotalPluginStartup");
    for (const auto& name : startupPluginNames_) {
        PLDTimer::start(name);
        // The result can be ignored because the new instance stays in pluginObjects_; a name
        // without a mapping is passed over.
        getCommandInstance(name);
        PLDTimer::stop(name);
    }
    PLDTimer::stop("TotalPluginStartup");
}

void PLDPluginRegistry::setPluginsMap(std::map<std::string, std::string> map) {
    pluginsMap_.clear();
    // Features differing only in case become one key, and emplace keeps the first: "Echo" sorts
    // before "echo", so the class of "Echo" wins.
    for (auto& [feature, className] : map) pluginsMap_.emplace(lowercased(feature), std::move(className));
}

std::shared_ptr<PLDPlugin> PLDPluginRegistry::createPlugin(const std::string& className) {
    auto& classes = PLDPluginClassTable::shared();
    auto plugin = classes.create(className);
    if (!plugin) {
        auto bundle = PLDBundle::mainBundle();
        auto executable = bundle ? bundle->infoString("CFBundleExecutable") : std::nullopt;
        // Second try under a qualified name: with the executable "Demo", class "Echo" is looked up
        // as "Demo.Echo".
        if (executable) plugin = classes.create(*executable + "." + className);
    }
    if (plugin) plugin->initWithWebViewEngine(host_.webViewEngine());
    return plugin;
}

std::shared_ptr<PLDPlugin> PLDPluginRegistry::instanceFor(const std::string& className, std::string_view pluginName) {
    // Instances are keyed by class, so two features mapped to the same class share one plugin.
    if (auto existing = pluginObjects_.find(className); existing != pluginObjects_.end()) return existing->second;
    auto plugin = createPlugin(className);
    if (!plugin) {
        log("PLDPlugin class {} (pluginName: {}) does not exist.", className, pluginName);
        return nullptr;
    }
    registerPluginWithClassName(plugin, className);
    return plugin;
}

std::shared_ptr<PLDPlugin> PLDPluginRegistry::getCommandInstance(std::string_view pluginName) {
    auto mapped = pluginsMap_.find(lowercased(pluginName));
    if (mapped == pluginsMap_.end()) return nullptr;
    return instanceFor(mapped->second, pluginName);
}

std::shared_ptr<PLDPlugin> PLDPluginRegistry::instanceOfClassName(std::string_view className) {
    // A linear search, as the map is keyed by feature. When several features name the class, the
    // first in key order is taken, which affects only the name in the log line.
    auto feature = std::ranges::find(pluginsMap_, className, &decltype(pluginsMap_)::value_type::second);
    if (feature == pluginsMap_.end()) return nullptr;
    return instanceFor(feature->second, feature->first);
}

void PLDPluginRegistry::registerPluginWithClassName(const std::shared_ptr<PLDPlugin>& plugin,
                                                    const std::string& className) {
    plugin->setViewController(host_.weak_from_this());
    plugin->setCommandDelegate(host_.commandDelegate());
    // Stored before pluginInitialize(), so that a plugin looking itself up there, directly or
    // through another plugin, gets this instance and does not start a second creation. The links
    // are set earlier for the same reason: initialisation may use them.
    pluginObjects_[className] = plugin;
    plugin->pluginInitialize();
}

void PLDPluginRegistry::registerPluginWithPluginName(const std::shared_ptr<PLDPlugin>& plugin,
                                                     std::string_view pluginName) {
    // Replaces any earlier mapping of the feature, so later lookups by that name reach this
    // plugin's class.
    pluginsMap_[lowercased(pluginName)] = plugin->className();
    registerPluginWithClassName(plugin, plugin->className());
}

// Creating a plugin during a walk may rehash pluginObjects_ and invalidate its iterators, hence
// the copy. Its shared pointers also keep the plugins alive if removeAll() runs meanwhile.
std::vector<std::shared_ptr<PLDPlugin>> PLDPluginRegistry::pluginSnapshot() const {
    std::vector<std::shared_ptr<PLDPlugin>> plugins;
    plugins.reserve(pluginObjects_.size());
    for (const auto& [name, plugin] : pluginObjects_) plugins.push_back(plugin);
    return plugins;
}

bool PLDPluginRegistry::delaysMemoryPurge() const {
    bool pending = false;
    for (const auto& [name, plugin] : pluginObjects_) {
        if (!plugin->hasPendingOperation()) continue;
        log("Plugin '{}' has a pending operation, memory purge is delayed for didReceiveMemoryWarning.",
            plugin->className());
        // No early return, so that the log names every plugin that holds up the purge.
        pending = true;
    }
    return pending;
}

void PLDPluginRegistry::disposeAll() {
    for (auto& [name, plugin] : pluginObjects_) plugin->dispose();
}

void PLDPluginRegistry::removeAll() { pluginObjects_.clear(); }

}  // namespace pallad

#include "core/PLDViewController.h"

#include "core/PLDCommandDelegateImpl.h"
#include "core/PLDCommandQueue.h"
#include "core/PLDNotificationCenter.h"
#include "core/PLDPlugin.h"
#include "core/PLDPluginClassTable.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "core/TextCase.h"
#include "platform/Log.h"

namespace pallad {

PLDViewController::PLDViewController() { pluginObjects_.reserve(20); }

void PLDViewController::initialize() {
    if (initialized_) return;
    commandQueue_ = std::make_shared<PLDCommandQueue>(weak_from_this());
    commandDelegate_ = std::make_shared<PLDCommandDelegateImpl>(shared_from_this());
    initialized_ = true;
}

PLDViewController::~PLDViewController() {
    PLDNotificationCenter::defaultCenter().removeObserver(this);
    if (commandQueue_) commandQueue_->dispose();
    for (auto& [name, plugin] : pluginObjects_) plugin->dispose();
    pluginObjects_.clear();
    webViewEngine_.reset();
}

void PLDViewController::setPluginsMap(std::map<std::string, std::string> map) {
    pluginsMap_.clear();
    for (auto& [feature, className] : map) pluginsMap_.emplace(lowercased(feature), std::move(className));
}

std::shared_ptr<PLDPlugin> PLDViewController::createPlugin(const std::string& className) {
    auto& classes = PLDPluginClassTable::shared();
    auto plugin = classes.create(className);
    if (!plugin && !executableName_.empty()) plugin = classes.create(executableName_ + "." + className);
    if (plugin) plugin->initWithWebViewEngine(webViewEngine_);
    return plugin;
}

std::shared_ptr<PLDPlugin> PLDViewController::getCommandInstance(std::string_view pluginName) {
    auto mapped = pluginsMap_.find(lowercased(pluginName));
    if (mapped == pluginsMap_.end()) return nullptr;
    const std::string& className = mapped->second;
    if (auto existing = pluginObjects_.find(className); existing != pluginObjects_.end()) return existing->second;
    auto plugin = createPlugin(className);
    if (!plugin) {
        log("PLDPlugin class {} (pluginName: {}) does not exist.", className, pluginName);
        return nullptr;
    }
    registerPluginWithClassName(plugin, className);
    return plugin;
}

void PLDViewController::registerPluginWithClassName(const std::shared_ptr<PLDPlugin>& plugin,
                                                    const std::string& className) {
    plugin->setViewController(weak_from_this());
    plugin->setCommandDelegate(commandDelegate_);
    pluginObjects_[className] = plugin;
    plugin->pluginInitialize();
}

void PLDViewController::registerPluginWithPluginName(const std::shared_ptr<PLDPlugin>& plugin,
                                                     std::string_view pluginName) {
    pluginsMap_[lowercased(pluginName)] = plugin->className();
    registerPluginWithClassName(plugin, plugin->className());
}

std::optional<std::string> PLDViewController::pathForResource(std::string_view path) const {
    const auto slash = path.rfind('/');
    const std::string_view fileName = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::filesystem::path directory = bundlePath_ / wwwFolderName_;
    if (slash != std::string_view::npos) directory /= path.substr(0, slash);
    if (fileName.empty()) return std::nullopt;
    std::error_code error;
    const auto file = directory / fileName;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    return std::filesystem::absolute(file, error).lexically_normal().string();
}

}  // namespace pallad

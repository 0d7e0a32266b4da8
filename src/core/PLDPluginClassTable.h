#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pallad {

class PLDPlugin;

// Plugin classes by name: how the registry turns a class name from the
// configuration file into an instance. Filled at start-up by each plugin
// package's registration function.
class PLDPluginClassTable {
public:
    using Factory = std::function<std::shared_ptr<PLDPlugin>()>;

    static PLDPluginClassTable& shared();

    void add(std::string className, Factory factory);

    template <typename Plugin>
    void add() {
        add(Plugin::kClassName, [] { return std::make_shared<Plugin>(); });
    }

    bool contains(std::string_view className) const;
    // A new instance, or nothing when no class has that name.
    std::shared_ptr<PLDPlugin> create(std::string_view className) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Factory, std::less<>> factories_;
};

}  // namespace pallad

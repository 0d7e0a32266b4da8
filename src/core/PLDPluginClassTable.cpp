/*
 * Keeps one factory per class name behind a mutex, so that a plugin can be made from a configured
 * string. Adding a name again replaces its factory.
 */
#include "core/PLDPluginClassTable.h"

#include "core/PLDPlugin.h"

namespace pallad {

PLDPluginClassTable& PLDPluginClassTable::shared() {
    static auto* table = new PLDPluginClassTable;  // never destroyed, usable at exit
    return *table;
}

void PLDPluginClassTable::add(std::string className, Factory factory) {
    std::lock_guard lock(mutex_);
    factories_.insert_or_assign(std::move(className), std::move(factory));
}

bool PLDPluginClassTable::contains(std::string_view className) const {
    std::lock_guard lock(mutex_);
    return factories_.find(className) != factories_.end();
}

std::shared_ptr<PLDPlugin> PLDPluginClassTable::create(std::string_view className) const {
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(className);
        if (it == factories_.end()) return nullptr;
        // Copied out so that the factory runs without the lock; a plugin constructor that used
        // this table would otherwise deadlock.
        factory = it->second;
    }
    return factory();
}

}  // namespace pallad

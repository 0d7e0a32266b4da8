/*
 * Builds the app's configuration from the element events of config.xml. A feature's start opens a
 * scope that its params write into and its end closes, so events must arrive in document order.
 * Feature and preference names are lower-cased on the way in, while class names, preference values
 * and the start page keep their case.
 */
#include "core/PLDConfigParser.h"

#include "base/TextCase.h"

namespace pallad {
namespace {

std::optional<std::string> attribute(const std::map<std::string, std::string>& attributes, const char* name) {
    auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    return it->second;
}

}  // namespace

void PLDConfigParser::didStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) {
    if (name == "preference") {
        auto key = attribute(attributes, "name");
        auto value = attribute(attributes, "value");
        if (key && value) setPreference(lowercased(*key), std::move(*value));
    } else if (name == "feature") {
        featureName_ = lowercased(attribute(attributes, "name").value_or(""));
    } else if (name == "param" && featureName_) {
        const std::string paramName = lowercased(attribute(attributes, "name").value_or(""));
        const auto value = attribute(attributes, "value");
        if (paramName == "ios-package" && value) pluginsDict[*featureName_] = *value;
        const bool onloadParam = paramName == "onload" && value == "true";
        const bool onloadAttribute = lowercased(attribute(attributes, "onload").value_or("")) == "true";
        if (onloadParam || onloadAttribute) startupPluginNames.push_back(*featureName_);
    } else if (name == "content") {
        if (auto src = attribute(attributes, "src")) startPage = *src;
    }
}

// A repeated name keeps its first place and takes the last value.
void PLDConfigParser::setPreference(std::string key, std::string value) {
    // Treats the ordered object as the vector of pairs beneath it, so members can be reached by
    // position.
    auto& members = static_cast<Json::object_t::Container&>(settings.get_ref<Json::object_t&>());
    // For names a, b, a the positions are 0, 1, then 0 again with the value replaced. This holds
    // only while nothing else removes or reorders members.
    const auto [position, added] = preferencePositions_.try_emplace(key, members.size());
    if (added) members.emplace_back(std::move(key), std::move(value));
    else members[position->second].second = std::move(value);
}

void PLDConfigParser::didEndElement(const std::string& name) {
    if (name == "feature") featureName_.reset();
}

}  // namespace pallad

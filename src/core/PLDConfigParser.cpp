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
        if (key && value) settings[lowercased(*key)] = *value;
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

void PLDConfigParser::didEndElement(const std::string& name) {
    if (name == "feature") featureName_.reset();
}

}  // namespace pallad

#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/XmlEventParser.h"
#include "base/Json.h"

namespace pallad {

// Collects what config.xml says: plugin classes by feature name, start-up
// plugins, preferences and the start page. Navigation entries are read by
// the navigation filter on its own pass.
class PLDConfigParser final : public PLDXMLParserDelegate {
public:
    void didStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) override;
    void didEndElement(const std::string& name) override;

    // Lower-cased feature name → plugin class name.
    std::map<std::string, std::string> pluginsDict;
    // Lower-cased preference name → value text.
    Json settings = Json::object();
    // Lower-cased feature names, in file order.
    std::vector<std::string> startupPluginNames;
    std::optional<std::string> startPage;

private:
    void setPreference(std::string key, std::string value);

    std::optional<std::string> featureName_;
    // Where each preference sits in `settings`. The object's own look-up by
    // name walks all its members, which would make a file with many
    // preferences take time in the square of their number.
    std::unordered_map<std::string, std::size_t> preferencePositions_;
};

}  // namespace pallad

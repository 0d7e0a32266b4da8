#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/PLDPlugin.h"
#include "base/XmlEventParser.h"
#include "web/PLDAllowList.h"

namespace pallad {

enum PLDNavigationFilterVerdict : int {
    PLDVerdictIntent = 0,      // may be handed to the system
    PLDVerdictNavigation = 1,  // may load in the web view
    PLDVerdictNone = 2,
};

// Decides for every navigation of the web view whether it loads there, is
// handed to the system to open, or is refused, from the configuration
// file's allow-navigation and allow-intent entries. It takes effect as a
// start-up plugin.
class PLDIntentAndNavigationFilter final : public PLDPlugin, private PLDXMLParserDelegate {
public:
    static constexpr const char* kClassName = "PLDIntentAndNavigationFilter";

    PLDIntentAndNavigationFilter() : PLDPlugin(kClassName) {}

    void pluginInitialize() override;
    std::optional<bool> shouldOverrideLoadWithRequest(const PLDURLRequest& request,
                                                      platform::NavigationType type) override;

    static PLDNavigationFilterVerdict filterUrl(const URL& url, const PLDAllowList& intents,
                                                const PLDAllowList& navigations);
    PLDNavigationFilterVerdict filterUrl(const URL& url) const;
    // Whether a navigation of this kind may be handed to the system: a link,
    // or the page's own location being set.
    static bool shouldOpenURLRequest(const PLDURLRequest& request, platform::NavigationType type);
    // True lets the web view load the request; an intent is handed over here.
    static bool shouldOverrideLoadWithRequest(const PLDURLRequest& request, platform::NavigationType type,
                                              PLDNavigationFilterVerdict verdict);

    const std::vector<std::string>& allowNavigations() const { return allowNavigations_; }
    const std::vector<std::string>& allowIntents() const { return allowIntents_; }

private:
    void didStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) override;
    void didEndElement(const std::string&) override {}

    std::vector<std::string> allowNavigations_;
    std::vector<std::string> allowIntents_;
    PLDAllowList allowNavigationsList_{{}};
    PLDAllowList allowIntentsList_{{}};
};

}  // namespace pallad

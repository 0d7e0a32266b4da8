#pragma once

#include <optional>

#include "core/PLDPlugin.h"
#include "base/URL.h"

namespace pallad {

// Passes the URLs the application is asked to open to the page's
// handleOpenURL function, once a page has loaded and its bridge is ready.
class PLDHandleOpenURL final : public PLDPlugin {
public:
    static constexpr const char* kClassName = "PLDHandleOpenURL";

    PLDHandleOpenURL() : PLDPlugin(kClassName) {}

    void pluginInitialize() override;
    void applicationLaunchedWithUrl(const PLDNotification& notification);
    void applicationPageDidLoad(const PLDNotification& notification);
    void processOpenUrl(const URL& url, bool pageLoaded);

    const std::optional<URL>& url() const { return url_; }
    bool pageLoaded() const { return pageLoaded_; }

private:
    std::optional<URL> url_;
    bool pageLoaded_ = false;
};

}  // namespace pallad

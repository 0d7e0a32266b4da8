#pragma once

#include <vector>

#include "platform/sim/SimToastView.h"
#include "platform/sim/SimView.h"

namespace pallad::platform {

class SimWebView;

class SimViewFactory final : public ViewFactory {
public:
    std::shared_ptr<View> createView(Rect frame) override;
    std::shared_ptr<View> createImageView(const std::filesystem::path& file, Rect frame) override;
    std::shared_ptr<WebView> createWebView(Rect frame) override;
    std::shared_ptr<ToastView> createToastView(Rect frame) override;

    // Off: the platform has no web view to offer.
    bool webViewsAvailable = true;
    // Every web view made, in order.
    std::vector<std::shared_ptr<SimWebView>> webViews;
    // Every toast view made, in order.
    std::vector<std::shared_ptr<SimToastView>> toastViews;
};

}  // namespace pallad::platform

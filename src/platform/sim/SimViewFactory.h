#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/sim/SimBrowserViews.h"
#include "platform/sim/SimToastView.h"
#include "platform/sim/SimView.h"

namespace pallad::platform {

class SimWebView;

class SimViewFactory final : public ViewFactory {
public:
    std::shared_ptr<View> createView(Rect frame) override;
    std::shared_ptr<View> createImageView(const std::filesystem::path& file, Rect frame) override;
    std::shared_ptr<WebView> createWebView(Rect frame) override;
    std::shared_ptr<WebView> createBrowserWebView(Rect frame, WebsiteDataStore store) override;
    std::shared_ptr<ToastView> createToastView(Rect frame) override;
    std::shared_ptr<LabelView> createLabel(Rect frame) override { return made(labels, frame); }
    std::shared_ptr<SpinnerView> createSpinner(Rect frame) override { return made(spinners, frame); }
    std::shared_ptr<ToolbarView> createToolbar(Rect frame) override { return made(toolbars, frame); }
    void allowWebInspection(bool allowed) override { webInspectionAllowed = {allowed, webViews.size()}; }
    bool offersSystemBrowserView() const override { return systemBrowserViewsAvailable; }
    std::shared_ptr<SystemBrowserView> createSystemBrowserView() override {
        return systemBrowserViewsAvailable ? made(systemBrowserViews, {}) : nullptr;
    }

    // Off: the platform has no web view to offer.
    bool webViewsAvailable = true;
    // The last allowWebInspection() and how many web views had been made
    // by then.
    std::optional<std::pair<bool, std::size_t>> webInspectionAllowed;
    // Every web view made, in order.
    std::vector<std::shared_ptr<SimWebView>> webViews;
    // Every toast view made, in order.
    std::vector<std::shared_ptr<SimToastView>> toastViews;
    // Where each browser web view keeps its data, by web view.
    std::vector<std::pair<std::shared_ptr<SimWebView>, WebsiteDataStore>> browserWebViews;
    std::vector<std::shared_ptr<SimLabelView>> labels;
    std::vector<std::shared_ptr<SimSpinnerView>> spinners;
    std::vector<std::shared_ptr<SimToolbarView>> toolbars;
    bool systemBrowserViewsAvailable = true;
    std::vector<std::shared_ptr<SimSystemBrowserView>> systemBrowserViews;

private:
    template <typename View>
    static std::shared_ptr<View> made(std::vector<std::shared_ptr<View>>& record, Rect frame) {
        auto view = std::make_shared<View>();
        view->setFrame(frame);
        record.push_back(view);
        return view;
    }
};

}  // namespace pallad::platform

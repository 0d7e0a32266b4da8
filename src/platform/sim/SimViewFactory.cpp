/*
 * Makes simulated views and keeps shared pointers to the web and toast views in lists, so a test
 * can reach them after the application lets go. Plain and image views are not recorded.
 */
#include "platform/sim/SimViewFactory.h"

#include "platform/sim/SimWebView.h"

namespace pallad::platform {

std::shared_ptr<View> SimViewFactory::createView(Rect frame) {
    auto view = std::make_shared<SimView>();
    view->setFrame(frame);
    return view;
}

std::shared_ptr<View> SimViewFactory::createImageView(const std::filesystem::path& file, Rect frame) {
    auto view = std::make_shared<SimView>();
    view->setFrame(frame);
    view->image = file;
    return view;
}

std::shared_ptr<WebView> SimViewFactory::createWebView(Rect frame) {
    if (!webViewsAvailable) return nullptr;
    auto view = std::make_shared<SimWebView>();
    view->setFrame(frame);
    webViews.push_back(view);
    return view;
}

std::shared_ptr<WebView> SimViewFactory::createBrowserWebView(Rect frame, WebsiteDataStore store) {
    if (!webViewsAvailable) return nullptr;
    auto view = std::make_shared<SimWebView>();
    view->setFrame(frame);
    // Kept apart from webViews, so browser views do not add to the count that allowWebInspection()
    // stores.
    browserWebViews.emplace_back(view, store);
    return view;
}

std::shared_ptr<ToastView> SimViewFactory::createToastView(Rect frame) { return made(toastViews, frame); }

}  // namespace pallad::platform

/*
 * Sorts URLs into those the web view may load, those to open outside the app and those to refuse.
 * pluginInitialize() gathers entries from the settings, with didStartElement() as the parser's
 * callback, and builds an allow list for each of the first two groups. filterUrl() turns a URL
 * into a verdict, and shouldOverrideLoadWithRequest() acts on it, returning true for a navigation
 * verdict alone.
 */
#include "web/PLDIntentAndNavigationFilter.h"

#include "core/PLDViewController.h"
#include "base/Log.h"
#include "platform/Platform.h"

namespace pallad {

void PLDIntentAndNavigationFilter::pluginInitialize() {
    auto controller = viewController();
    if (!controller) return;
    allowNavigations_ = {"file://"};
    if (auto scheme = controller->appScheme()) allowNavigations_.push_back(*scheme + "://");
    allowIntents_.clear();
    controller->parseSettingsWithParser(*this);
    // Built after parsing, because didStartElement() adds to the vectors and not to the lists.
    allowNavigationsList_ = PLDAllowList(allowNavigations_);
    allowIntentsList_ = PLDAllowList(allowIntents_);
}

void PLDIntentAndNavigationFilter::didStartElement(const std::string& name,
                                                   const std::map<std::string, std::string>& attributes) {
    auto href = attributes.find("href");
    if (href == attributes.end()) return;
    if (name == "allow-navigation") allowNavigations_.push_back(href->second);
    else if (name == "allow-intent") allowIntents_.push_back(href->second);
}

PLDNavigationFilterVerdict PLDIntentAndNavigationFilter::filterUrl(const URL& url, const PLDAllowList& intents,
                                                                   const PLDAllowList& navigations) {
    // Navigation is tried first, so a URL on both lists loads in the web view. Neither check logs,
    // since a miss on one list is not yet a rejection.
    if (navigations.URLIsAllowed(url, false)) return PLDVerdictNavigation;
    if (intents.URLIsAllowed(url, false)) return PLDVerdictIntent;
    return PLDVerdictNone;
}

PLDNavigationFilterVerdict PLDIntentAndNavigationFilter::filterUrl(const URL& url) const {
    return filterUrl(url, allowIntentsList_, allowNavigationsList_);
}

bool PLDIntentAndNavigationFilter::shouldOpenURLRequest(const PLDURLRequest& request, platform::NavigationType type) {
    // A clicked link always qualifies. Other loads do so only when the URL is that of the main
    // document, so a frame inside the page cannot open something outside the app by loading it.
    if (type == platform::NavigationType::LinkActivated) return true;
    return type == platform::NavigationType::Other && request.url && request.mainDocumentURL &&
           request.mainDocumentURL->absoluteString() == request.url->absoluteString();
}

bool PLDIntentAndNavigationFilter::shouldOverrideLoadWithRequest(const PLDURLRequest& request,
                                                                 platform::NavigationType type,
                                                                 PLDNavigationFilterVerdict verdict) {
    const std::string url = request.url ? request.url->absoluteString() : "";
    switch (verdict) {
        case PLDVerdictNavigation:
            return true;
        case PLDVerdictIntent:
            // The web view does not load the URL in either case, even when nothing is opened.
            if (shouldOpenURLRequest(request, type)) platform::application().openExternalURL(url, {});
            return false;
        case PLDVerdictNone:
            log("ERROR Internal navigation rejected - <allow-navigation> not set for url='{}'", url);
            // Only a clicked link could have been opened outside from here, so only then is the
            // missing intent entry worth a message.
            if (type == platform::NavigationType::LinkActivated) {
                log("ERROR External navigation rejected - <allow-intent> not set for url='{}'", url);
            }
            return false;
    }
    return false;
}

std::optional<bool> PLDIntentAndNavigationFilter::shouldOverrideLoadWithRequest(const PLDURLRequest& request,
                                                                                platform::NavigationType type) {
    // A request without a URL counts as refused and is logged with an empty one.
    const auto verdict = request.url ? filterUrl(*request.url) : PLDVerdictNone;
    return shouldOverrideLoadWithRequest(request, type, verdict);
}

}  // namespace pallad

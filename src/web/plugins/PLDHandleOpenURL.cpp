/*
 * Keeps an opened URL until a page has loaded, then hands it over by script. The two notifications
 * may come in either order: a URL that is early waits in url_, a page that is early sets
 * pageLoaded_, and the later of the two starts the delivery. url_ is emptied afterwards, so the
 * next page load does not deliver the same URL again.
 */
#include "web/plugins/PLDHandleOpenURL.h"

#include "base/JsonText.h"
#include "core/PLDWebViewEngineProtocol.h"

namespace pallad {

void PLDHandleOpenURL::pluginInitialize() {
    auto& center = PLDNotificationCenter::defaultCenter();
    center.addObserver(this, PLDPluginHandleOpenURLNotification, nullptr,
                       [this](const PLDNotification& n) { applicationLaunchedWithUrl(n); });
    center.addObserver(this, PLDPageDidLoadNotification, nullptr,
                       [this](const PLDNotification& n) { applicationPageDidLoad(n); });
}

void PLDHandleOpenURL::applicationLaunchedWithUrl(const PLDNotification& notification) {
    const auto* url = std::any_cast<URL>(&notification.object);
    if (!url) return;
    // A second URL that arrives before the first page load replaces the one waiting.
    url_ = *url;
    if (!pageLoaded_) return;
    processOpenUrl(*url_, true);
    url_.reset();
}

void PLDHandleOpenURL::applicationPageDidLoad(const PLDNotification&) {
    pageLoaded_ = true;
    if (!url_) return;
    processOpenUrl(*url_, true);
    url_.reset();
}

void PLDHandleOpenURL::processOpenUrl(const URL& url, bool) {
    auto engine = webViewEngine();
    if (!engine) return;
    // The URL goes in as the contents of a string literal, escaped as one.
    std::string literal;
    // The JSON text carries its own quotes, which substr cuts off below because the script
    // supplies them.
    if (!writeJson(url.absoluteString(), literal, false)) return;
    // handleOpenURL is looked up when deviceready fires, not now, so the page may define it late
    // or not at all.
    engine->evaluateJavaScript(
        "document.addEventListener('deviceready',function(){if (typeof handleOpenURL === 'function') { "
        "handleOpenURL(\"" + literal.substr(1, literal.size() - 2) + "\");}});",
        nullptr);
}

}  // namespace pallad

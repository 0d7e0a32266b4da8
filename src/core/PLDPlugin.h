#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/PLDCommandDelegate.h"
#include "core/PLDInvokedUrlCommand.h"
#include "core/PLDNotificationCenter.h"
#include "core/PLDURLRequest.h"
#include "platform/WebView.h"

namespace pallad {

class PLDViewController;
class PLDWebViewEngineProtocol;

// The base of every native feature the page can call. A plugin registers its
// actions by name; the command queue calls them on the main thread with the
// command, and the plugin answers through its command delegate.
class PLDPlugin : public std::enable_shared_from_this<PLDPlugin> {
public:
    explicit PLDPlugin(std::string className);
    virtual ~PLDPlugin();  // ends every notification subscription

    PLDPlugin(const PLDPlugin&) = delete;
    PLDPlugin& operator=(const PLDPlugin&) = delete;

    // Subscribes to the application and bridge notifications and keeps the
    // engine (weakly). Called by the registry once, right after creation.
    void initWithWebViewEngine(const std::shared_ptr<PLDWebViewEngineProtocol>& engine);

    // Hooks; the defaults do nothing.
    virtual void pluginInitialize() {}
    virtual void onReset() {}
    virtual void onAppTerminate() {}
    virtual void onMemoryWarning() {}
    virtual void handleOpenURL(const PLDNotification& notification);
    virtual void handleOpenURLWithApplicationSourceAndAnnotation(const PLDNotification& notification);
    // Called when the host controller is torn down: clears the links.
    virtual void dispose();

    // Optional: take a request of the app scheme. Nothing means "not
    // offered"; true means the plugin answers the task itself.
    virtual std::optional<bool> overrideSchemeTask(const std::shared_ptr<platform::URLSchemeTask>&) {
        return std::nullopt;
    }
    // Optional: the page no longer wants the answer of a task offered to
    // this plugin.
    virtual void stopSchemeTask(const std::shared_ptr<platform::URLSchemeTask>&) {}
    // Optional: decide whether the web view may load a navigation. Nothing
    // means "not offered"; true lets the web view load it.
    virtual std::optional<bool> shouldOverrideLoadWithRequest(const PLDURLRequest&, platform::NavigationType) {
        return std::nullopt;
    }

    const std::string& className() const { return className_; }

    // Set while the plugin holds work that a memory purge must not interrupt.
    bool hasPendingOperation() const { return hasPendingOperation_; }
    void setHasPendingOperation(bool pending) { hasPendingOperation_ = pending; }

    std::shared_ptr<PLDWebViewEngineProtocol> webViewEngine() const { return webViewEngine_.lock(); }
    std::shared_ptr<PLDViewController> viewController() const { return viewController_.lock(); }
    std::shared_ptr<PLDCommandDelegate> commandDelegate() const { return commandDelegate_.lock(); }
    // What answers `command` from another thread; taken on the main thread
    // when the work is dispatched.
    PLDResultSender resultSender(const PLDInvokedUrlCommand& command) const {
        return PLDResultSender(commandDelegate_, command.callbackId());
    }
    // The engine's web view, or nothing without an engine.
    std::shared_ptr<platform::WebView> webView() const;

    void setWebViewEngine(std::weak_ptr<PLDWebViewEngineProtocol> engine) { webViewEngine_ = std::move(engine); }
    void setViewController(std::weak_ptr<PLDViewController> controller) { viewController_ = std::move(controller); }
    void setCommandDelegate(std::weak_ptr<PLDCommandDelegate> delegate) { commandDelegate_ = std::move(delegate); }

    // Resources of the plugin's own bundle, "<ClassName>.bundle" in the
    // application bundle: a localized string (the key when untranslated)
    // and the file of a picture.
    std::string pluginLocalizedString(std::string_view key) const;
    std::optional<std::filesystem::path> pluginImageResource(std::string_view name) const;

    // Actions are named without the trailing colon.
    bool respondsToAction(std::string_view action) const;
    // Calls the action; the caller checked respondsToAction().
    void invokeAction(std::string_view action, const PLDInvokedUrlCommand& command);

protected:
    using Action = std::function<void(const PLDInvokedUrlCommand&)>;

    void addAction(std::string name, Action action);

    // addAction("echo", &Echo::echo) for a member of the derived class.
    template <typename Self>
    void addAction(std::string name, void (Self::*method)(const PLDInvokedUrlCommand&)) {
        addAction(std::move(name), [this, method](const PLDInvokedUrlCommand& command) {
            (static_cast<Self*>(this)->*method)(command);
        });
    }

private:
    std::string className_;
    std::atomic<bool> hasPendingOperation_{false};
    std::weak_ptr<PLDWebViewEngineProtocol> webViewEngine_;
    std::weak_ptr<PLDViewController> viewController_;
    std::weak_ptr<PLDCommandDelegate> commandDelegate_;
    std::map<std::string, Action, std::less<>> actions_;
};

}  // namespace pallad

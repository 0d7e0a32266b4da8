#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/URL.h"
#include "base/Json.h"
#include "core/PLDConfigParser.h"
#include "core/PLDPluginRegistry.h"
#include "platform/View.h"

namespace pallad {

class PLDCommandDelegateImpl;
class PLDCommandQueue;
class PLDStartPage;
class PLDWebViewEngineProtocol;
class PLDXMLParserDelegate;

// A configuration or programming error that stops start-up. Its message is
// what the user is shown.
class PLDFatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Orientation numbers of the information list.
enum PLDOrientation : int {
    PLDOrientationPortrait = 1,
    PLDOrientationPortraitUpsideDown = 2,
    PLDOrientationLandscapeRight = 3,
    PLDOrientationLandscapeLeft = 4,
};

// The application's one screen and the host of the bridge: owns the
// configuration, the command queue and delegate, the plugin registry, the web
// view engine and the launch view.
class PLDViewController : public std::enable_shared_from_this<PLDViewController> {
public:
    // Creates a controller (or a subclass) and runs its one-time
    // initialisation, which needs the controller to be shared already.
    template <typename Controller = PLDViewController, typename... Args>
    static std::shared_ptr<Controller> create(Args&&... args) {
        auto controller = std::make_shared<Controller>(std::forward<Args>(args)...);
        controller->initialize();
        return controller;
    }

    PLDViewController();
    virtual ~PLDViewController();

    PLDViewController(const PLDViewController&) = delete;
    PLDViewController& operator=(const PLDViewController&) = delete;

    // Start-up: configuration, launch view, engine, start-up plugins, start
    // page. Throws PLDFatalError when the configuration cannot be used.
    virtual void viewDidLoad();

    // View lifecycle: each posts its notification.
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();
    void viewWillLayoutSubviews();
    void viewDidLayoutSubviews();
    void viewWillTransitionToSize(double width, double height);

    // The plugin registry's operations (see PLDPluginRegistry).
    std::shared_ptr<PLDPlugin> getCommandInstance(std::string_view pluginName) {
        return plugins_.getCommandInstance(pluginName);
    }
    template <typename T>
    std::shared_ptr<T> instanceOfClass() {
        return plugins_.instanceOfClass<T>();
    }
    std::shared_ptr<PLDPlugin> instanceOfClassName(std::string_view className) {
        return plugins_.instanceOfClassName(className);
    }
    void registerPluginWithClassName(const std::shared_ptr<PLDPlugin>& plugin, const std::string& className) {
        plugins_.registerPluginWithClassName(plugin, className);
    }
    void registerPluginWithPluginName(const std::shared_ptr<PLDPlugin>& plugin, std::string_view pluginName) {
        plugins_.registerPluginWithPluginName(plugin, pluginName);
    }
    const std::map<std::string, std::string>& pluginsMap() const { return plugins_.pluginsMap(); }
    void setPluginsMap(std::map<std::string, std::string> map) { plugins_.setPluginsMap(std::move(map)); }
    std::vector<std::shared_ptr<PLDPlugin>> pluginSnapshot() const { return plugins_.pluginSnapshot(); }
    const std::unordered_map<std::string, std::shared_ptr<PLDPlugin>>& pluginObjects() const {
        return plugins_.pluginObjects();
    }
    const std::vector<std::string>& startupPluginNames() const { return plugins_.startupPluginNames(); }

    // Preferences, keys lower-cased.
    const Json& settings() const { return settings_; }
    void setSettings(Json settings) { settings_ = std::move(settings); }

    // Set before start-up to override the configuration.
    std::optional<std::string> configFile;      // name in the bundle or absolute path
    std::optional<std::string> wwwFolderName;   // "www" unless set
    std::optional<std::string> startPage;       // "index.html" unless configured

    // The web folder name in use.
    std::string webFolder() const { return wwwFolderName.value_or("www"); }
    // The scheme serving the web folder, as the engine reports it; nothing
    // in file-URL mode or without an engine.
    std::optional<std::string> appScheme() const;

    // Start and error pages and files of the web folder, as configured now
    // (see PLDStartPage).
    std::optional<std::string> pathForResource(std::string_view path) const;
    std::optional<URL> appUrl() const;
    std::optional<URL> errorURL() const;
    std::string configFilePath() const;
    // What a configuration file named as `configFile` is says (preferences
    // with keys lower-cased, plugin classes by feature); nothing when it
    // cannot be read (start-up reports why).
    static PLDConfigParser configurationOf(const std::optional<std::string>& configFile);
    // Parses the configuration file with `delegate`; throws PLDFatalError on
    // a syntax error.
    void parseSettingsWithParser(PLDXMLParserDelegate& delegate) const;
    void loadSettings();
    std::shared_ptr<platform::View> newPalladViewWithFrame(platform::Rect bounds);
    std::shared_ptr<PLDWebViewEngineProtocol> initWebViewEngine(const std::string& className, platform::Rect bounds);
    void createLaunchView();
    void createGapView();
    void showLaunchScreen(bool visible);
    bool checkAndReinitViewUrl();
    static bool isUrlEmpty(const std::optional<URL>& url);
    std::optional<std::string> appURLScheme() const;

    // Orientations.
    const std::vector<int>& supportedOrientations() const { return supportedOrientations_; }
    unsigned supportedInterfaceOrientations() const;
    bool shouldAutorotate() const { return true; }
    bool supportsOrientation(int orientation) const;

    // Lifecycle handlers.
    void onAppWillTerminate();
    void onAppWillResignActive();
    void onAppDidBecomeActive();
    void onAppWillEnterForeground();
    void onAppDidEnterBackground();
    void onWebViewPageDidLoad();
    void didReceiveMemoryWarning();

    // The controller's own view, holding the web view under the launch view.
    std::shared_ptr<platform::View> view() const { return view_; }
    std::shared_ptr<platform::View> launchView() const { return launchView_; }
    std::shared_ptr<platform::View> webView() const;

    std::shared_ptr<PLDWebViewEngineProtocol> webViewEngine() const { return webViewEngine_; }
    void setWebViewEngine(std::shared_ptr<PLDWebViewEngineProtocol> engine) { webViewEngine_ = std::move(engine); }

    std::shared_ptr<PLDCommandQueue> commandQueue() const { return commandQueue_; }
    std::shared_ptr<PLDCommandDelegateImpl> commandDelegate() const { return commandDelegate_; }

protected:
    // One-time initialisation; a subclass that overrides it calls it first.
    virtual void initialize();

private:
    PLDStartPage currentStartPage() const;
    void loadStartPage(const URL& url);
    void subscribe(std::string_view notification, void (PLDViewController::*handler)());

    bool initialized_ = false;
    std::shared_ptr<PLDCommandQueue> commandQueue_;
    std::shared_ptr<PLDCommandDelegateImpl> commandDelegate_;
    std::shared_ptr<PLDWebViewEngineProtocol> webViewEngine_;

    PLDPluginRegistry plugins_{*this};
    Json settings_ = Json::object();
    std::vector<int> supportedOrientations_;

    std::shared_ptr<platform::View> view_;
    std::shared_ptr<platform::View> launchView_;
};

}  // namespace pallad

/*
 * Starts the application on a simulated platform from small bundles and checks what follows:
 * settings, plugins, windows, page loads, log lines and exit status. A test usually writes a
 * bundle with makeBundle, starts it, and then inspects the controller and the page or raises
 * application events. Time passes only as the simulated loop is moved on, so states in between can
 * be checked. Tests that start the application several times clear what the previous run left
 * behind where it would disturb the next.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/PLDAppDataHome.h"
#include "core/PLDLaunchHooks.h"
#include "core/PLDNotificationCenter.h"
#include "core/PLDPlugin.h"
#include "core/PLDWebViewEngineProtocol.h"
#include "core/Preferences.h"
#include "shell/MainViewController.h"
#include "support/AppFixture.h"
#include "support/TestPlugins.h"
#include "web/PLDWebViewEngine.h"

namespace pallad::test {
namespace {

using platform::ApplicationEvent;

// Expected addresses are made by URL itself rather than by joining strings, so any escaping in the
// bundle's path is done by that class.
std::string fileURLOf(const std::filesystem::path& path) { return URL::fileURL(path).absoluteString(); }

using Startup = AppFixture;

TEST_F(Startup, AnApplicationStartsFromItsBundle) {
    makeBundle(R"(<feature name="Echo"><param name="ios-package" value="TestEchoPlugin"/>
                  <param name="onload" value="true"/></feature>
                  <preference name="SomeThing" value="Yes"/>)",
               "<key>CFBundleDisplayName</key><string>Demo</string>");
    EXPECT_EQ(launch(), 0);
    EXPECT_TRUE(logs->contains("Orrin Pallad iOS platform version 7.1.1 is starting."));
    // Preference names are stored in lower case and values as written: SomeThing="Yes" becomes
    // something="Yes". Comparing the whole object also shows that the feature's parameters do not
    // end up among the settings.
    EXPECT_EQ(controller().settings(), Json({{"something", "Yes"}}));

    // Start-up plugins exist before the start page is requested, timed.
    EXPECT_EQ(controller().pluginObjects().count(TestEchoPlugin::kClassName), 1u);
    // Each timer line names its plugin in lower case, "echo" for the feature "Echo", and the total
    // has a line of its own.
    EXPECT_TRUE(logs->contains("[PLDTimer][echo] "));
    EXPECT_TRUE(logs->contains("[PLDTimer][TotalPluginStartup] "));

    // ASSERT rather than EXPECT, because the next lines index the list and must not run if it is
    // empty.
    ASSERT_EQ(page().loads().size(), 1u);
    EXPECT_EQ(page().loads()[0].url, fileURLOf(bundle->path() / "www" / "index.html"));
    EXPECT_EQ(page().loads()[0].timeoutSeconds, 20);

    // The window shows the controller's view: the web view under the launch view.
    ASSERT_EQ(sim.application().windows.size(), 1u);
    EXPECT_TRUE(sim.application().windows[0]->shown);
    const auto& subviews = node(controller().view()).subviews();
    ASSERT_EQ(subviews.size(), 2u);
    EXPECT_EQ(subviews[0], controller().webView());
    EXPECT_EQ(subviews[1], controller().launchView());
}

// A launch hook runs for an application that declares its plugin's class,
// with the configuration's preferences, before the host makes its window.
TEST_F(Startup, ALaunchHookOfADeclaredPluginRunsBeforeTheHostStarts) {
    // The hook stays registered for the rest of the process; no other
    // configuration declares its class, so it runs only here.
    auto seen = std::make_shared<std::vector<Json>>();
    // The hook outlives this test. It shares ownership of seen, but holds this as a plain pointer,
    // so no other test may declare StartupHookProbe in its configuration.
    PLDLaunchHooks::shared().add("StartupHookProbe", [seen, this](const PLDLaunchContext& context) {
        // The key is given here as the configuration spells it, although settings hold names in
        // lower case, so the lookup must not depend on case. The window count is taken at the
        // moment the hook runs.
        seen->push_back({palladSettingForKey(context.settings, "ProbeSetting").value_or(nullptr),
                         sim.application().windows.size()});
    });
    makeBundle(R"(<feature name="Probe"><param name="ios-package" value="StartupHookProbe"/></feature>
                  <preference name="ProbeSetting" value="yes"/>)");
    EXPECT_EQ(launch(), 0);
    // One entry means one run. Its 0 says that no window existed then, and the next check finds
    // the one made afterwards.
    EXPECT_EQ(*seen, std::vector<Json>{Json::array({"yes", 0})});
    EXPECT_EQ(sim.application().windows.size(), 1u);
}

TEST_F(Startup, TheLaunchViewCoversThePageUntilItHasLoadedThenFades) {
    makeBundle("");
    app = std::make_shared<AppDelegate>();
    // Started directly, with the loop left alone until runUntilIdle below, so that the state
    // between requesting the page and finishing it can be seen: page hidden, launch view opaque.
    PLDApplicationMain(app);  // the page has not finished loading yet
    EXPECT_TRUE(page().isHidden());
    EXPECT_EQ(controller().launchView()->alpha(), 1);

    sim.runUntilIdle();  // the page finishes loading
    EXPECT_FALSE(page().isHidden());
    ASSERT_EQ(node(controller().launchView()).animations.size(), 1u);
    EXPECT_EQ(node(controller().launchView()).animations[0].alpha, 0);
    // The default fade takes 0.25 seconds. Moving the clock by exactly that much completes it, and
    // by then the web view has the focus.
    sim.loop().advanceBy(0.25);
    EXPECT_EQ(controller().launchView()->alpha(), 0);
    EXPECT_TRUE(node(controller().webView()).focused);
}

TEST_F(Startup, FadeDurationAndDelay) {
    // Times are configured in milliseconds and checked in seconds: a fade of 1000 gives 1.0 and a
    // delay of 500 gives 0.5. A fade of 100 gives 0.25, the same as no setting at all.
    const struct {
        const char* config;
        double delay;
        double fade;
    } cases[] = {
        {"", 0, 0.25},
        {R"(<preference name="FadeSplashScreenDuration" value="100"/>)", 0, 0.25},
        {R"(<preference name="FadeSplashScreenDuration" value="1000"/>)", 0, 1.0},
        {R"(<preference name="SplashScreenDelay" value="500"/>)", 0.5, 0.25},
    };
    for (const auto& c : cases) {
        makeBundle(c.config);
        launch();
        auto& launchView = node(controller().launchView());
        if (c.delay > 0) {
            EXPECT_TRUE(launchView.animations.empty()) << c.config;
            // Both sides of the limit are checked. With a delay of 0.5 the clock first stops at
            // 0.49, where nothing may have started, and the last 0.01 must start the fade.
            sim.loop().advanceBy(c.delay - 0.01);
            EXPECT_TRUE(launchView.animations.empty()) << c.config;
            sim.loop().advanceBy(0.01);
        }
        ASSERT_EQ(launchView.animations.size(), 1u) << c.config;
        EXPECT_DOUBLE_EQ(launchView.animations[0].seconds, c.fade) << c.config;
        // Drops this run's application before the next case builds its bundle and launches again.
        app.reset();
    }
}

TEST_F(Startup, TheLaunchViewStaysWhenAutoHideIsOff) {
    makeBundle(R"(<preference name="AutoHideSplashScreen" value="false"/>)");
    launch();
    // Five seconds is far longer than the default fade, so a late start would be noticed. The page
    // is shown all the same, since the preference holds back only the launch view.
    sim.loop().advanceBy(5);
    EXPECT_TRUE(node(controller().launchView()).animations.empty());
    EXPECT_FALSE(page().isHidden());
}

TEST_F(Startup, ColoursAndTheLaunchPicture) {
    makeBundle("", "<key>UILaunchStoryboardName</key><string>Launch</string>",
               {{"www/index.html", ""},
                {"Launch.png", "png"},
                {"Colors.plist", TempBundle::infoPlist("<key>BackgroundColor</key><string>#112233</string>")}});
    launch();
    // The plist's "#112233" is read as three hexadecimal bytes: 0x11, 0x22 and 0x33. The same
    // colour goes to both the web view and the launch view.
    const platform::Color expected{0x11, 0x22, 0x33};
    EXPECT_EQ(node(controller().webView()).backgroundColor, expected);
    EXPECT_EQ(node(controller().launchView()).backgroundColor, expected);
    const auto& pictures = node(controller().launchView()).subviews();
    ASSERT_EQ(pictures.size(), 1u);
    // The storyboard name "Launch" leads to the picture Launch.png in the bundle.
    EXPECT_EQ(node(pictures[0]).image, bundle->path() / "Launch.png");
}

TEST_F(Startup, EngineSelection) {
    // An unusable PalladWebViewEngine, whether unknown or a class that is no engine, falls back to
    // the default engine. An unusable PalladDefaultWebViewEngine has nothing to fall back on, so
    // the launch ends with status 1.
    const struct {
        const char* config;
        bool starts;
    } cases[] = {
        {"", true},
        {R"(<preference name="PalladWebViewEngine" value="NoSuchEngine"/>)", true},
        {R"(<preference name="PalladWebViewEngine" value="PLDLogger"/>)", true},  // not an engine
        {R"(<preference name="PalladDefaultWebViewEngine" value="NoSuchEngine"/>)", false},
    };
    for (const auto& c : cases) {
        logs->clear();
        makeBundle(c.config);
        const int status = launch();
        if (c.starts) {
            EXPECT_EQ(status, 0) << c.config;
            // The status alone would not tell which engine was chosen. The cast proves that the
            // fallback cases end up with the standard one.
            EXPECT_TRUE(std::dynamic_pointer_cast<PLDWebViewEngine>(controller().webViewEngine())) << c.config;
            EXPECT_FALSE(logs->contains("does not exist")) << c.config;
        } else {
            EXPECT_EQ(status, 1) << c.config;
            EXPECT_TRUE(logs->contains(
                "we expected the default web view engine to conform to the PLDWebViewEngineProtocol"));
        }
        app.reset();
        // The exit status belongs to the simulated platform and outlives app, so it is cleared
        // separately.
        sim.application().exitStatus.reset();
    }
}

TEST_F(Startup, APlatformWithoutAWebViewCannotStart) {
    makeBundle("");
    // The default engine's class is there, but the platform has no web view to give it. That ends
    // in the same error as a default engine that does not exist.
    sim.views().webViewsAvailable = false;
    EXPECT_EQ(launch(), 1);
    EXPECT_EQ(sim.application().fatalErrors,
              std::vector<std::string>{"we expected the default web view engine to conform to the PLDWebViewEngineProtocol"});
}

TEST_F(Startup, StartPages) {
    makeBundle(R"(<content src="index.html?x=1#frag"/>)");
    launch();
    // The query and fragment take no part in finding the file: index.html is found, and
    // "?x=1#frag" is put back at the end of its URL.
    EXPECT_EQ(page().loads()[0].url, fileURLOf(bundle->path() / "www" / "index.html") + "?x=1#frag");
    app.reset();

    // Asked for unchanged; with no plugin deciding, only file URLs load.
    makeBundle(R"(<content src="https://example.org/app/"/>)");
    launch();
    // The request is refused before it becomes a load, so it shows up only among the cancelled
    // navigations.
    EXPECT_TRUE(page().loads().empty());
    EXPECT_EQ(page().cancelledNavigations(), std::vector<std::string>{"https://example.org/app/"});
}

TEST_F(Startup, AMissingStartPageShowsItsError) {
    const std::string message = "ERROR: Start Page at 'www/missing.html' was not found.";
    makeBundle(R"(<content src="missing.html"/>)");
    launch();
    EXPECT_TRUE(logs->contains(message));
    ASSERT_EQ(page().loads().size(), 1u);
    // With no ErrorUrl the message itself is the page, loaded as HTML text.
    EXPECT_EQ(page().loads()[0].html, "<html><body> " + message + " </body></html>");
    app.reset();

    makeBundle(R"(<content src="missing.html"/><preference name="ErrorUrl" value="error.html"/>)", "",
               {{"www/error.html", "oops"}});
    launch();
    // With ErrorUrl the message travels in the query of the error page. Spaces become %20, while
    // the colon, the slash and the apostrophes stay as they are.
    const std::string expected = fileURLOf(bundle->path() / "www" / "error.html") +
                                 "?error=ERROR:%20Start%20Page%20at%20'www/missing.html'%20was%20not%20found.";
    EXPECT_EQ(page().loads()[0].url, expected);
    EXPECT_TRUE(logs->contains(expected));
}

TEST_F(Startup, Orientations) {
    makeBundle("");
    launch();
    // With no orientations in the property list, only portrait, number 1, is supported. The mask
    // sets bit n for orientation n, so 1 gives 1u << 1, which is 2.
    EXPECT_EQ(controller().supportedOrientations(), std::vector<int>{1});
    EXPECT_EQ(controller().supportedInterfaceOrientations(), 1u << 1);
    app.reset();

    makeBundle("", R"(<key>UISupportedInterfaceOrientations</key><array>
        <string>UIInterfaceOrientationPortrait</string><string>UIInterfaceOrientationLandscapeLeft</string>
        <string>UIInterfaceOrientationSideways</string><string>UIInterfaceOrientationLandscapeRight</string></array>)");
    launch();
    // The list keeps the order of the property list: portrait 1, landscape left 4, landscape right
    // 3. The unknown "Sideways" is dropped. The mask is 2 + 8 + 16 = 26, whatever the order.
    EXPECT_EQ(controller().supportedOrientations(), (std::vector<int>{1, 4, 3}));
    EXPECT_EQ(controller().supportedInterfaceOrientations(), (1u << 1) | (1u << 3) | (1u << 4));
    EXPECT_FALSE(controller().supportsOrientation(2));
}

TEST_F(Startup, LifecycleEventsReachThePageAsDocumentEvents) {
    makeBundle("");
    launch();
    // Removes the scripts of the launch itself, so that the first one left at the end of the test
    // is the one for 'resign'.
    page().clearScripts();
    auto has = [&](const char* event) {
        for (const auto& script : page().evaluatedScripts())
            if (script.find(event) != std::string::npos) return true;
        return false;
    };
    sim.application().raise(ApplicationEvent::WillResignActive);
    EXPECT_TRUE(has("pallad.fireDocumentEvent('resign');"));  // at once
    sim.application().raise(ApplicationEvent::DidEnterBackground);
    EXPECT_TRUE(has("pallad.fireDocumentEvent('pause', null, true);"));
    sim.application().raise(ApplicationEvent::WillEnterForeground);
    sim.application().raise(ApplicationEvent::DidBecomeActive);
    // Checked before the loop runs again: coming back to the foreground only queues its event,
    // while 'resign' and 'pause' above were there as soon as raise returned.
    EXPECT_FALSE(has("pallad.fireDocumentEvent('resume');"));  // on the next turn
    sim.runUntilIdle();
    EXPECT_TRUE(has("pallad.fireDocumentEvent('resume');"));
    EXPECT_TRUE(has("pallad.fireDocumentEvent('active');"));
    // The whole script is compared once, to fix the wrapping: the event is fired inside
    // nativeEvalAndFetch, and an exception is logged on the page's console.
    EXPECT_EQ(page().evaluatedScripts()[0],
              "try{pallad.require('pallad/exec').nativeEvalAndFetch(function(){pallad.fireDocumentEvent('resign');})}"
              "catch(e){console.log('exception nativeEvalAndFetch : '+e);};");
}

TEST_F(Startup, ComingBackAfterTheContentWasDiscardedReloadsTheStartPage) {
    makeBundle("");
    launch();
    page().discardContent();
    sim.application().raise(ApplicationEvent::WillEnterForeground);
    // The first load is the launch and the second the reload, which asks for the same URL.
    ASSERT_EQ(page().loads().size(), 2u);
    EXPECT_EQ(page().loads()[1].url, page().loads()[0].url);

    page().loadHTMLString("", std::nullopt);  // about:blank
    sim.application().raise(ApplicationEvent::DidBecomeActive);
    // The empty page loaded just above is the third load. Becoming active on it brings the fourth.
    EXPECT_EQ(page().loads().size(), 4u);

    sim.application().raise(ApplicationEvent::WillResignActive);  // a page is shown: no reload
    EXPECT_EQ(page().loads().size(), 4u);
}

TEST_F(Startup, AMemoryWarningWaitsForPendingOperations) {
    makeBundle(R"(<feature name="Echo"><param name="ios-package" value="TestEchoPlugin" onload="true"/></feature>)");
    launch();
    auto echo = controller().getCommandInstance("echo");
    // One plugin with work under way is enough to hold back the release of memory.
    echo->setHasPendingOperation(true);
    sim.application().raise(ApplicationEvent::MemoryWarning);
    EXPECT_TRUE(logs->contains(
        "Plugin 'TestEchoPlugin' has a pending operation, memory purge is delayed for didReceiveMemoryWarning."));
    EXPECT_EQ(sim.application().memoryReleases, 0);
    echo->setHasPendingOperation(false);
    sim.application().raise(ApplicationEvent::MemoryWarning);
    // A second warning is needed to get here. The count of one shows that the delayed purge was
    // not carried out in addition to this one.
    EXPECT_EQ(sim.application().memoryReleases, 1);
}

TEST_F(Startup, TerminationEmptiesTheTemporaryDirectory) {
    makeBundle("");
    launch();
    const auto tmp = PLDAppDataHome::current()->tmp();
    // A file two levels down and one at the top show that the emptying goes through
    // subdirectories.
    std::filesystem::create_directories(tmp / "dir" / "deeper");
    std::ofstream(tmp / "dir" / "deeper" / "f") << "x";
    std::ofstream(tmp / "g") << "x";
    std::ofstream(PLDAppDataHome::current()->documents() / "kept") << "x";
    sim.application().raise(ApplicationEvent::WillTerminate);
    // The directory itself has to survive, only its contents go. The file under documents shows
    // that nothing beside it is touched.
    EXPECT_TRUE(std::filesystem::exists(tmp));
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    EXPECT_TRUE(std::filesystem::exists(PLDAppDataHome::current()->documents() / "kept"));
}

TEST_F(Startup, TeardownDisposesPluginsAndBlanksTheWebView) {
    makeBundle(R"(<feature name="Echo"><param name="ios-package" value="TestEchoPlugin" onload="true"/></feature>)");
    launch();
    // The plugin and the web view are held here so that they can still be examined once the
    // controller has gone.
    auto echo = controller().getCommandInstance("echo");
    auto web = std::dynamic_pointer_cast<platform::SimWebView>(controller().webViewEngine()->engineWebView());
    app->viewController.reset();
    // The plugin outlives its controller, and its links to it must then read as empty instead of
    // dangling.
    EXPECT_FALSE(echo->commandDelegate());
    EXPECT_FALSE(echo->viewController());
    // "about:blank" arrives as the HTML text of the last load, not as its URL.
    EXPECT_EQ(web->loads().back().html, "about:blank");
    EXPECT_FALSE(web->superview());
}

// Sets its own controller, with a configuration file of its choice, before
// the inherited launch code runs.
class OwnControllerDelegate final : public PLDAppDelegate {
public:
    explicit OwnControllerDelegate(std::string file) : configFile_(std::move(file)) {}
    bool applicationDidFinishLaunchingWithOptions(const Json& options) override {
        viewController = PLDViewController::create();
        viewController->configFile = configFile_;
        // A second reference, so that a test can compare the controller in use with the one set
        // here.
        own = viewController;
        // Comes last, because the inherited code has to find viewController already set in order
        // to keep it.
        return PLDAppDelegate::applicationDidFinishLaunchingWithOptions(options);
    }
    std::shared_ptr<PLDViewController> own;

private:
    std::string configFile_;
};

TEST_F(Startup, ASubclassKeepsTheControllerItSet) {
    makeBundle("", "", {{"www/index.html", ""}, {"other.xml", "<widget><content src='b.html'/></widget>"},
                        {"www/b.html", ""}});
    auto delegate = std::make_shared<OwnControllerDelegate>("other.xml");
    EXPECT_EQ(launch(delegate), 0);
    // Compares the objects themselves. The start page b.html, named only in other.xml, then shows
    // that the chosen configuration file was read.
    EXPECT_EQ(app->viewController, delegate->own);
    EXPECT_EQ(page().loads()[0].url, fileURLOf(bundle->path() / "www" / "b.html"));
}

TEST_F(Startup, ConfigurationErrorsStopStartUpInAnOrderlyWay) {
    // A plain file name is looked for in the main bundle and an absolute path on disk, hence the
    // two different messages. In the last case the closing widget tag on the third line meets a
    // feature that is still open.
    const struct {
        std::map<std::string, std::string> files;
        std::string configFile;
        std::string message;
    } cases[] = {
        {{{"www/index.html", ""}}, "absent.xml", "ERROR: absent.xml not found in the main bundle!"},
        {{{"www/index.html", ""}}, "/nonexistent/config.xml",
         "ERROR: /nonexistent/config.xml does not exist. Please run pallad-ios/bin/pallad_plist_to_config_xml "
         "path/to/project."},
        {{{"bad.xml", "<widget>\n  <feature name='x'>\n</widget>"}}, "bad.xml", "config.xml parse error line 3 col 2"},
    };
    for (const auto& c : cases) {
        // The log and the simulated application last through all the cases. fatalErrors is
        // compared as a whole, so an entry from an earlier case would make the next one fail.
        logs->clear();
        sim.application().exitStatus.reset();
        sim.application().fatalErrors.clear();
        sim.application().windows.clear();
        makeBundle("", "", c.files);
        EXPECT_EQ(launch(std::make_shared<OwnControllerDelegate>(c.configFile)), 1) << c.message;
        EXPECT_EQ(sim.application().fatalErrors, std::vector<std::string>{c.message});
        EXPECT_TRUE(logs->contains(c.message));
        // The delegate had set a controller before start-up began, so a failed launch has to let
        // go of it again.
        EXPECT_FALSE(app->viewController);  // nothing half-started
        for (const auto& window : sim.application().windows) EXPECT_FALSE(window->shown);
    }
}

TEST_F(Startup, AnUnreadableConfigurationStartsWithNothingConfigured) {
    makeBundle("");
    // A directory in place of the file: the path exists, so this is not the "not found" error, but
    // it cannot be read as XML. Start-up goes on without plugins and with the default start page.
    std::filesystem::remove(bundle->path() / "config.xml");
    std::filesystem::create_directories(bundle->path() / "config.xml");
    EXPECT_EQ(launch(), 0);
    EXPECT_TRUE(logs->contains("Failed to initialize XML parser."));
    EXPECT_TRUE(controller().pluginsMap().empty());
    EXPECT_EQ(page().loads()[0].url, fileURLOf(bundle->path() / "www" / "index.html"));
}

TEST_F(Startup, OpenURLRequestsBecomeTwoNotifications) {
    makeBundle("", R"(<key>CFBundleURLTypes</key><array><dict>
        <key>CFBundleURLSchemes</key><array><string>demoapp</string></array></dict></array>)");
    launch();
    EXPECT_EQ(controller().appURLScheme(), "demoapp");

    std::vector<std::string> urls;
    std::vector<Json> infos;
    // Only the address of token matters: it identifies the observer, so one removeObserver call
    // takes away both blocks.
    int token = 0;
    auto& center = PLDNotificationCenter::defaultCenter();
    center.addObserver(&token, PLDPluginHandleOpenURLNotification, nullptr, [&](const PLDNotification& n) {
        urls.push_back(std::any_cast<URL>(n.object).absoluteString());
    });
    center.addObserver(&token, PLDPluginHandleOpenURLWithAppSourceAndAnnotationNotification, nullptr,
                       [&](const PLDNotification& n) { infos.push_back(std::any_cast<Json>(n.object)); });
    sim.application().openURL({"demoapp://item/7?x=1", std::nullopt});
    sim.application().openURL({"demoapp://other", "org.example.mail"});
    // Done before the test ends, because the blocks refer to urls and infos, which are local.
    center.removeObserver(&token);

    EXPECT_EQ(urls, (std::vector<std::string>{"demoapp://item/7?x=1", "demoapp://other"}));
    ASSERT_EQ(infos.size(), 2u);
    // With no source application the key is left out altogether, not set to null.
    EXPECT_EQ(infos[0], Json({{"url", "demoapp://item/7?x=1"}}));
    EXPECT_EQ(infos[1], Json({{"url", "demoapp://other"}, {"sourceApplication", "org.example.mail"}}));
    // Without a URL the request is reported as not handled.
    EXPECT_FALSE(app->applicationOpenURLOptions(std::nullopt, Json::object()));
}

}  // namespace
}  // namespace pallad::test

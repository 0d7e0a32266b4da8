/*
 * Checks how a view controller finds, creates and keeps plugins, and how they are told of events.
 * A feature name leads through the plugins map to a class name, and the class table makes the
 * object, which is then kept under its class name for later look-ups by name or by type.
 * Notifications reach plugins through the shared centre, filtered by sender. The last tests cover
 * the end of a controller's life and the centre on its own.
 */
#include <gtest/gtest.h>

#include "core/PLDPluginClassTable.h"
#include "core/plugins/PLDLogger.h"
#include "support/BridgeFixture.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

using Registry = BridgeFixture;

TEST_F(Registry, OneInstancePerClassWhateverTheLetterCase) {
    auto a = controller->getCommandInstance("Echo");
    auto b = controller->getCommandInstance("echo");
    auto c = controller->getCommandInstance("ECHO");
    ASSERT_TRUE(a);
    // These compare pointers: the three spellings must share one object, since a plugin may hold
    // state between calls.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(echo()->initializedWithDelegate, 1);  // links set before pluginInitialize, once
    EXPECT_EQ(controller->pluginObjects().count(TestEchoPlugin::kClassName), 1u);
}

TEST_F(Registry, ModuleQualifiedClassNamesAreTheSecondLookup) {
    // The plain class name is looked up first. When that fails, the bundle's executable name is
    // put in front, giving TestApp.QualifiedPlugin, which can only be found once the Info.plist
    // below exists.
    controller->setPluginsMap({{"qualified", "QualifiedPlugin"}});
    EXPECT_FALSE(controller->getCommandInstance("qualified"));
    EXPECT_TRUE(logs->contains("PLDPlugin class QualifiedPlugin (pluginName: qualified) does not exist."));
    TempBundle bundle({{"Info.plist", TempBundle::infoPlist("<key>CFBundleExecutable</key><string>TestApp</string>")}});
    auto plugin = controller->getCommandInstance("qualified");
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->className(), "TestApp.QualifiedPlugin");
}

TEST_F(Registry, AMissingClassIsTriedAgainOnTheNextCommand) {
    controller->setPluginsMap({{"later", "LaterPlugin"}});
    EXPECT_FALSE(controller->getCommandInstance("later"));
    // The failed look-up above must not be remembered, or a class registered afterwards would stay
    // out of reach.
    PLDPluginClassTable::shared().add("LaterPlugin", [] { return std::make_shared<PLDLogger>(); });
    EXPECT_TRUE(controller->getCommandInstance("Later"));
}

TEST_F(Registry, UnmappedNamesYieldNothingSilently) {
    EXPECT_FALSE(controller->getCommandInstance("nothing"));
    // A name that is not in the map is not logged, unlike a mapped name whose class does not
    // exist.
    EXPECT_TRUE(logs->lines().empty());
}

TEST_F(Registry, RegisteringUnderAPluginNameMapsItInAnyCase) {
    auto logger = std::make_shared<PLDLogger>();
    controller->registerPluginWithPluginName(logger, "MyLog");
    EXPECT_EQ(controller->getCommandInstance("mylog"), logger);
    EXPECT_EQ(controller->getCommandInstance("MYLOG"), logger);
    // The key is stored in lower case, which is why look-ups in any case find it; the value is the
    // object's class name.
    EXPECT_EQ(controller->pluginsMap().at("mylog"), "PLDLogger");
    EXPECT_TRUE(logger->commandDelegate());
}

TEST_F(Registry, InstanceOfClassFindsThePluginWhateverItsFeatureIsCalled) {
    controller->setPluginsMap({{"Anything At All", TestEchoPlugin::kClassName}});
    // Asking by type creates the plugin if needed, and the look-up by name below must then find
    // this same object.
    auto byClass = controller->instanceOfClass<TestEchoPlugin>();
    ASSERT_TRUE(byClass);
    EXPECT_EQ(byClass->initializedWithDelegate, 1);
    EXPECT_EQ(controller->getCommandInstance("anything at all"), byClass);
    EXPECT_EQ(controller->instanceOfClass<TestEchoPlugin>(), byClass);
}

TEST_F(Registry, InstanceOfClassIsTheOneTheFeatureNameCreated) {
    auto byName = echo();
    ASSERT_TRUE(byName);
    EXPECT_EQ(controller->instanceOfClass<TestEchoPlugin>(), byName);
    EXPECT_EQ(byName->initializedWithDelegate, 1);
}

TEST_F(Registry, InstanceOfAClassNoFeatureMapsIsNothing) {
    // The class exists; only the configuration does not name it.
    EXPECT_FALSE(controller->instanceOfClass<TestNavigationJudge<1>>());
    // The failed request must not leave an entry behind for the class.
    EXPECT_EQ(controller->pluginObjects().count(TestNavigationJudge<1>::kClassName), 0u);
}

TEST_F(Registry, ResetReachesOnlyPluginsOfTheNavigatingWebView) {
    auto plugin = echo();
    platform::SimWebView otherWebView;
    // The sender is the web view that navigates. A plugin belonging to another one must keep its
    // state, so the count stays 0.
    PLDNotificationCenter::defaultCenter().post(PLDPluginResetNotification, &otherWebView);
    EXPECT_EQ(plugin->resets, 0);
    PLDNotificationCenter::defaultCenter().post(PLDPluginResetNotification, engine->engineWebView().get());
    EXPECT_EQ(plugin->resets, 1);
}

TEST(RegistryTeardown, DisposeClearsLinksAndDestructionEndsSubscriptions) {
    // Declared before the controller so that it is destroyed after it.
    platform::SimPlatform sim;
    registerTestPluginClasses();
    std::weak_ptr<PLDPlugin> weakPlugin;
    std::shared_ptr<PLDPlugin> kept;
    {
        auto controller = PLDViewController::create();
        controller->setPluginsMap({{"echo", TestEchoPlugin::kClassName}});
        // This extra reference keeps the plugin alive after the controller is gone, so that its
        // cleared links can be seen.
        kept = controller->getCommandInstance("echo");
        weakPlugin = kept;
        ASSERT_TRUE(kept->commandDelegate());
    }
    EXPECT_FALSE(kept->viewController());
    EXPECT_FALSE(kept->commandDelegate());
    kept.reset();
    // Expiry shows that the reference just dropped was the last one, so neither the controller nor
    // a subscription still holds the plugin.
    EXPECT_TRUE(weakPlugin.expired());
    // A destroyed plugin is no longer called.
    PLDNotificationCenter::defaultCenter().post(PLDApplicationWillTerminateNotification);
}

TEST(NotificationCenter, FiltersBySenderAndSkipsObserversRemovedDuringAPost) {
    PLDNotificationCenter center;
    // The observer and sender variables serve only as distinct addresses; their values are not
    // used.
    int a = 0, b = 0, observerA = 0, observerB = 0, sender = 0;
    center.addObserver(&observerA, "N", nullptr, [&](const PLDNotification& n) {
        ++a;
        EXPECT_EQ(std::any_cast<int>(n.object), 5);
        center.removeObserver(&observerB);
    });
    // A null sender, as for observer A, accepts posts from anyone, while this observer asks for
    // one sender only.
    center.addObserver(&observerB, "N", &sender, [&](const PLDNotification&) { ++b; });
    center.post("N", &sender, 5);
    EXPECT_EQ(a, 1);
    // The post matches both observers, but A runs first and removes B. The centre has to check
    // that an observer is still registered before calling it, as its owner may be gone by then.
    EXPECT_EQ(b, 0);
    center.post("Other");
    EXPECT_EQ(a, 1);
}

}  // namespace
}  // namespace pallad::test

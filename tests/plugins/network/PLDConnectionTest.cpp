/*
 * Follows network changes from the simulated monitor through PLDReachability and PLDConnection to
 * the scripts the page receives. The Connection tests set a state or announce an app event, then
 * compare the whole list of callback scripts, which shows order, duplicates and silence alike. The
 * Reachability tests leave out the plugin and the bridge and record the notifications themselves.
 * Both rely on the notification center shared by the process, so observers have to be gone when a
 * test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <vector>

#include "NetworkPlugins.h"
#include "PLDConnection.h"
#include "PLDReachability.h"
#include "core/PLDNotificationCenter.h"
#include "support/BridgeFixture.h"

namespace pallad::test {
namespace {

using namespace platform::ReachabilityFlag;
using platform::NetworkChange;
using platform::NetworkState;
using platform::RadioTechnology;

const NetworkState kWiFi{Reachable, std::nullopt, false};
const NetworkState kEthernet{Reachable, std::nullopt, true};
const NetworkState kOffline{0, std::nullopt, false};

NetworkState cellular(RadioTechnology technology) { return {Reachable | IsWWAN, technology, false}; }

// The connection plugin, as "Connection", behind the bridge on the
// simulated platform, which starts on Wi-Fi.
class Connection : public BridgeFixture {
protected:
    // The plugin map has to name the class before the first command asks for "Connection". The
    // state is set here too, so a test that changes nothing before its first command gets "wifi".
    Connection() {
        registerNetworkPluginClasses();
        controller->setPluginsMap({{"Connection", PLDConnection::kClassName}});
        sim.network().setState(kWiFi);
    }

    void getConnectionInfo(const std::string& callbackId) {
        post(Json::array({callbackId, "Connection", "getConnectionInfo", Json::array()}));
        sim.runUntilIdle();
    }
    // Stands in for the app's own announcements. Most of them need no sender, but a page reset
    // passes the web view, which tells whose page went away.
    static void announce(std::string_view notification, const void* sender = nullptr) {
        PLDNotificationCenter::defaultCenter().post(notification, sender);
    }

    // The callback scripts the page has received once the loop is idle
    // (results sent outside a command are evaluated on a later turn).
    std::vector<std::string> answers() {
        // The list holds the answers of the whole test so far, not those since the last call, so
        // later expectations repeat the earlier ones.
        sim.runUntilIdle();
        std::vector<std::string> found;
        for (const std::string& script : scripts())
            if (script.find(".nativeCallback(") != std::string::npos) found.push_back(script);
        return found;
    }

    // The script that gives `type` to the page's kept callback.
    static std::string sent(const std::string& callbackId, const std::string& type) {
        // The first answer and the later ones have the same form and differ just in id and type,
        // so one helper describes both.
        return "pallad.require('pallad/exec').nativeCallback('" + callbackId + "',1,\"" + type + "\",1, 1)";
    }
};

TEST_F(Connection, GetConnectionInfoAnswersTheTypeAndKeepsTheCallbackForChanges) {
    getConnectionInfo("c1");
    sim.network().setState(kEthernet);
    sim.network().setState(cellular(RadioTechnology::LTE));
    // Both changes were made before the loop ran again, and both are still reported, in order: a
    // change is not replaced by the one after it.
    EXPECT_EQ(answers(), (std::vector<std::string>{sent("c1", "wifi"), sent("c1", "ethernet"), sent("c1", "4g")}));
}

TEST_F(Connection, NoticesThatLeaveTheTypeAsItWasSendNothing) {
    getConnectionInfo("c1");
    sim.network().notify(NetworkChange::Reachability);
    sim.network().notify(NetworkChange::Reachability);
    sim.network().notify(NetworkChange::RadioTechnology);
    // The flags and the radio technology differ from before, but without IsWWAN the type is still
    // "wifi", and the type is what decides whether something is sent.
    sim.network().setState({Reachable | ConnectionOnTraffic, RadioTechnology::LTE, false});  // still Wi-Fi
    sim.network().setState(kOffline);
    sim.network().notify(NetworkChange::Reachability);
    EXPECT_EQ(answers(), (std::vector<std::string>{sent("c1", "wifi"), sent("c1", "none")}));
}

TEST_F(Connection, AChangeOfRadioTechnologyAloneIsReportedWhenTheTypeChanges) {
    // Set before the first command, so the plugin's first answer is already "4g".
    sim.network().setState(cellular(RadioTechnology::LTE));
    getConnectionInfo("c1");
    sim.network().setState(cellular(RadioTechnology::Edge));
    sim.network().setState(cellular(RadioTechnology::HSDPA));
    sim.network().setState(cellular(RadioTechnology::WCDMA));  // 3g as well
    EXPECT_EQ(answers(), (std::vector<std::string>{sent("c1", "4g"), sent("c1", "2g"), sent("c1", "3g")}));
}

TEST_F(Connection, InTheBackgroundNothingIsWatchedAndResumingReportsAChangeOnce) {
    getConnectionInfo("c1");
    announce(PLDApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(sim.network().observerCount(), 0u);
    // Two changes happen while nobody watches. The one in between, "ethernet", is lost for good;
    // on return just the current state counts.
    sim.network().setState(kEthernet);
    sim.network().setState(cellular(RadioTechnology::LTE));
    EXPECT_EQ(answers().size(), 1u);

    // The first announcement compares the current "4g" with the "wifi" sent last and reports it.
    // The second must neither add an observer nor send "4g" again.
    announce(PLDApplicationWillEnterForegroundNotification);
    announce(PLDApplicationWillEnterForegroundNotification);
    EXPECT_EQ(sim.network().observerCount(), 1u);
    sim.network().setState(kWiFi);
    EXPECT_EQ(answers(), (std::vector<std::string>{sent("c1", "wifi"), sent("c1", "4g"), sent("c1", "wifi")}));
}

TEST_F(Connection, NothingIsSentBeforeTheFirstGetConnectionInfo) {
    // Creates the plugin without sending it a command, so it watches the network but has no
    // callback id to answer to.
    ASSERT_TRUE(controller->getCommandInstance("Connection"));
    sim.network().setState(kOffline);
    sim.network().setState(kEthernet);
    announce(PLDApplicationWillEnterForegroundNotification);
    EXPECT_TRUE(answers().empty());
    const auto lines = logs->lines();
    // Sending without a callback id would leave this line in the log. Its absence shows that the
    // plugin holds back by itself and does not rely on the delegate to drop the result.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Invalid callback id received by sendPluginResult"), 0);
    // The type was followed all the same.
    getConnectionInfo("c1");
    EXPECT_EQ(answers(), std::vector<std::string>{sent("c1", "ethernet")});
}

TEST_F(Connection, TheCallbackOfAPageDoesNotOutliveIt) {
    getConnectionInfo("c1");
    // The reset drops the kept id, so going offline sends nothing to "c1". The type is still
    // followed, which is why "c2" gets "none" below.
    announce(PLDPluginResetNotification, engine->engineWebView().get());
    sim.network().setState(kOffline);
    EXPECT_EQ(answers(), std::vector<std::string>{sent("c1", "wifi")});

    getConnectionInfo("c2");
    sim.network().setState(kWiFi);
    EXPECT_EQ(answers(), (std::vector<std::string>{sent("c1", "wifi"), sent("c2", "none"), sent("c2", "wifi")}));
}

TEST_F(Connection, AGetConnectionInfoTakesTheCallbackOver) {
    // One callback is kept at a time: after the second command "c1" hears nothing more, and the
    // change goes to "c2" alone.
    getConnectionInfo("c1");
    getConnectionInfo("c2");
    sim.network().setState(kEthernet);
    EXPECT_EQ(answers(), (std::vector<std::string>{sent("c1", "wifi"), sent("c2", "wifi"), sent("c2", "ethernet")}));
}

TEST_F(Connection, ThePluginStopsWatchingWhenItGoes) {
    getConnectionInfo("c1");
    ASSERT_EQ(sim.network().observerCount(), 1u);
    // Dropping the controller takes the plugin with it, and the plugin has to leave the monitor
    // then, or the next change would call into an object that is gone.
    controller.reset();
    EXPECT_EQ(sim.network().observerCount(), 0u);
    sim.network().setState(kOffline);
    EXPECT_EQ(answers().size(), 1u);
}

// The reachability object alone: what it reads and what it posts.
class Reachability : public ::testing::Test {
protected:
    Reachability() {
        for (const std::string_view name :
             {kNetworkReachabilityChangedNotification, PLDRadioAccessTechnologyDidChangeNotification}) {
            // Both names are registered under `this`, so a single removeObserver(this) in the
            // destructor ends them. No sender is given, so the recorded object shows who posted.
            PLDNotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const PLDNotification& n) {
                // The pointer form of any_cast gives null for another type instead of throwing, so
                // an unexpected object is recorded as null and fails the comparison.
                const auto* object = std::any_cast<std::shared_ptr<PLDReachability>>(&n.object);
                posted.push_back({n.name, object ? object->get() : nullptr});
            });
        }
    }
    // The center outlives the test and the handlers hold `this`, so they must not stay registered.
    ~Reachability() override { PLDNotificationCenter::defaultCenter().removeObserver(this); }

    struct Posted {
        std::string name;
        const PLDReachability* object;
        bool operator==(const Posted&) const = default;
    };

    // Declared before `reachability`, so the platform exists when that object is made and is still
    // there when it is destroyed.
    platform::SimPlatform sim;
    std::shared_ptr<PLDReachability> reachability = PLDReachability::reachabilityForInternetConnection();
    std::vector<Posted> posted;
};

TEST_F(Reachability, ReadsTheMonitor) {
    // The last case shows that the two answers are independent: a cellular route counts as
    // reachable while its connection is still required. Flags that cannot be read require nothing.
    const struct {
        NetworkState state;
        PLDNetworkStatus status;
        bool connectionRequired;
    } cases[] = {
        {{std::nullopt, std::nullopt, false}, NotReachable, false},
        {kOffline, NotReachable, false},
        {kWiFi, ReachableViaWiFi, false},
        {{Reachable | IsWWAN | ConnectionRequired, std::nullopt, false}, ReachableViaWWAN, true},
    };
    for (const auto& c : cases) {
        sim.network().setState(c.state);
        EXPECT_EQ(reachability->currentReachabilityStatus(), c.status);
        EXPECT_EQ(reachability->connectionRequired(), c.connectionRequired);
    }
}

TEST_F(Reachability, PostsItselfOnEachChangeWhileItsNotifierRuns) {
    sim.network().setState(kEthernet);
    EXPECT_TRUE(posted.empty());

    EXPECT_TRUE(reachability->startNotifier());
    // A second start succeeds but registers nothing twice: each change below is posted once, and
    // one stopNotifier() is enough to bring the observers to 0.
    EXPECT_TRUE(reachability->startNotifier());
    sim.network().setState(kWiFi);
    // The flags stay at Reachable and just the radio technology is new, so the second notification
    // is the radio one and no reachability notice comes with it.
    sim.network().setState({Reachable, RadioTechnology::LTE, false});
    const auto* self = reachability.get();
    EXPECT_EQ(posted, (std::vector<Posted>{{std::string(kNetworkReachabilityChangedNotification), self},
                                           {std::string(PLDRadioAccessTechnologyDidChangeNotification), self}}));

    reachability->stopNotifier();
    sim.network().setState(kOffline);
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_EQ(sim.network().observerCount(), 0u);
}

}  // namespace
}  // namespace pallad::test

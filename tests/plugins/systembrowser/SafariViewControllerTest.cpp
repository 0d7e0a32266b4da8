/*
 * Checks the in-app browser plugin by sending it `show`, `hide` and `isAvailable` commands and
 * inspecting the simulated browser views that result. A `show` keeps its callback open and reports
 * opened, loaded and closed through it, so the tests read events by the id of that command. Views
 * stay listed in the simulator after they are dismissed or removed, which lets a test examine them
 * afterwards.
 */
#include <gtest/gtest.h>

#include "SafariViewController.h"
#include "core/PLDViewController.h"
#include "platform/sim/SimPlatform.h"
#include "support/PluginHarness.h"

namespace pallad::test {
namespace {

using platform::Color;
using platform::SimSystemBrowserView;

class SystemBrowserTest : public ::testing::Test {
protected:
    // Runs after all members are built, so the harness already has its plugin. The controller is
    // needed because a hidden page is placed inside its view.
    SystemBrowserTest() { harness.plugin->setViewController(controller); }

    // Views are indexed in the order they were shown; `at` throws if the `show` created none,
    // instead of reading past the end.
    SimSystemBrowserView& view(std::size_t index = 0) { return *sim.views().systemBrowserViews.at(index); }
    // Pairs each message with its keep-callback flag, with null for a missing message, so one
    // comparison covers both the events and when the callback ends.
    std::vector<Json> messages(const std::string& callbackId) const {
        std::vector<Json> out;
        for (const auto& result : harness.delegate->resultsFor(callbackId)) {
            out.push_back(Json::array({result.message().value_or(nullptr), result.keepCallback()}));
        }
        return out;
    }

    platform::SimPlatform sim;
    std::shared_ptr<PLDViewController> controller = PLDViewController::create();
    PluginHarness<SafariViewController> harness{sim};
};

TEST_F(SystemBrowserTest, ShowsThePageAndReportsOpenedLoadedAndClosedOnce) {
    harness.call("show", Json::array({{{"url", "https://example.org/a"}, {"animated", true}, {"tintColor", "#112233"}}}));
    EXPECT_EQ(view().url, "https://example.org/a");
    EXPECT_TRUE(view().presented);
    EXPECT_TRUE(view().presentedAnimated);
    // The controls take the tint; the bar keeps the platform's.
    EXPECT_EQ(view().controlTint, (Color{0x11, 0x22, 0x33}));
    EXPECT_EQ(view().barTint, std::nullopt);
    view().finishInitialLoad(false);
    view().pressDone();
    // Closed ends the callback, its flag being false, so neither a second press nor a later `hide`
    // may add another event.
    view().pressDone();
    harness.call("hide");
    EXPECT_EQ(messages("SafariViewController1"),
              (std::vector<Json>{Json::array({{{"event", "opened"}}, true}), Json::array({{{"event", "loaded"}}, true}),
                                 Json::array({{{"event", "closed"}}, false})}));
}

TEST_F(SystemBrowserTest, RefusesWhatIsNotAWebPage) {
    const std::pair<Json, std::string> cases[] = {
        {Json::object(), "url can't be empty"},
        {{{"url", ""}}, "url can't be empty"},
        {{{"url", "ftp://example.org/"}}, "url must start with http or https"},
        {{{"url", "httpx://example.org/"}}, "url must start with http or https"},
        {{{"url", "http://"}}, "bad url"},
    };
    for (const auto& [options, message] : cases) {
        const auto results = harness.call("show", Json::array({options}));
        // Stops the test here if there is no single answer, since the next lines index the first
        // result.
        ASSERT_EQ(results.size(), 1u) << options.dump();
        EXPECT_EQ(results[0].status(), PLDCommandStatus_ERROR);
        EXPECT_EQ(results[0].message(), message) << options.dump();
    }
    EXPECT_TRUE(sim.views().systemBrowserViews.empty());
}

TEST_F(SystemBrowserTest, AHiddenPageLoadsInsideTheAppUntilHideRemovesIt) {
    harness.call("show", Json::array({{{"url", "https://example.org/"}, {"hidden", true}, {"animated", 1}}}));
    EXPECT_FALSE(view().presented);
    EXPECT_EQ(view().superview(), &platform::SimViewNode::of(*controller->view()));
    // The page stays in the view tree at half a unit square and almost transparent, rather than
    // being presented or left out of the tree.
    EXPECT_EQ(view().frame(), (platform::Rect{0, 0, 0.5, 0.5}));
    EXPECT_DOUBLE_EQ(view().alpha(), 0.05);
    const auto hidden = harness.call("hide");
    EXPECT_EQ(hidden.at(0).status(), PLDCommandStatus_OK);
    EXPECT_FALSE(hidden.at(0).message());
    EXPECT_EQ(view().superview(), nullptr);
    EXPECT_EQ(messages("SafariViewController1").size(), 1u);  // opened, and no "closed" for a hide
}

TEST_F(SystemBrowserTest, ASecondShowReplacesTheFirstWhoseEventsStop) {
    harness.call("show", Json::array({{{"url", "https://example.org/1"}}}));
    harness.call("show", Json::array({{{"url", "https://example.org/2"}, {"barColor", "#445566"}}}));
    EXPECT_FALSE(view(0).presented);
    EXPECT_TRUE(view(1).presented);
    EXPECT_EQ(view(1).barTint, (Color{0x44, 0x55, 0x66}));
    EXPECT_EQ(view(1).controlTint, std::nullopt);
    // The replaced view can still be pressed, but its callback stays at one message, opened. The
    // second has two: opened and loaded.
    view(0).pressDone();
    view(1).finishInitialLoad(true);
    EXPECT_EQ(messages("SafariViewController1").size(), 1u);
    EXPECT_EQ(messages("SafariViewController2").size(), 2u);

    const auto available = harness.call("isAvailable");
    EXPECT_EQ(available.at(0).message(), true);
    // Availability is asked anew on every call, so changing the platform's answer between two
    // calls changes the result.
    sim.views().systemBrowserViewsAvailable = false;
    EXPECT_EQ(harness.call("isAvailable").at(0).message(), false);
}

}  // namespace
}  // namespace pallad::test

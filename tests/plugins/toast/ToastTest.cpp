/*
 * Runs the toast plugin through its show and hide commands and checks both what the page hears and
 * what the simulated view looks like. An accepted show answers OK at once and keeps its callback,
 * which later gets one closing record, "hide" or "touch", unless the page is reset first. Tests
 * move the simulated clock with advance, so fades and durations can be checked on either side of
 * their limits.
 */
#include <gtest/gtest.h>

#include "Toast.h"
#include "platform/sim/SimPlatform.h"
#include "support/PluginHarness.h"
#include "web/PLDWebViewEngine.h"

namespace pallad::test {
namespace {

using platform::Rect;
using platform::SimToastView;
using platform::SimViewNode;

// The toast plugin over a 375 × 667 web view on the simulated platform.
class ToastTest : public ::testing::Test {
protected:
    // The harness builds the plugin from the platform alone, so the engine is handed over here,
    // once it has the frame that toast positions are worked out from.
    ToastTest() {
        engine->initWithFrame({0, 0, 375, 667});
        harness.plugin->setWebViewEngine(engine);
    }

    // What the callback of the n-th command (from 1) has received so far.
    std::vector<PLDPluginResult> results(int command) const {
        return harness.delegate->resultsFor("Toast" + std::to_string(command));
    }
    std::vector<std::string> records(int command) const {
        std::vector<std::string> texts;
        // "-" stands for a result without a message, such as the first answer to show.
        for (const auto& result : results(command)) texts.push_back(result.message() ? result.message()->dump() : "-");
        return texts;
    }
    // Views stay in this list after they leave the page, so a closed toast can still be inspected
    // or tapped. An index with no toast throws.
    SimToastView& toast(std::size_t index) { return *sim.views().toastViews.at(index); }
    bool onPage(SimToastView& view) { return view.superview() == &SimViewNode::of(*engine->engineWebView()); }
    void advance(double seconds) { sim.loop().advanceBy(seconds); }

    // Declared first so that the platform exists before the engine and the plugin are built and
    // outlives them.
    platform::SimPlatform sim;
    std::shared_ptr<PLDWebViewEngine> engine = std::make_shared<PLDWebViewEngine>();
    PluginHarness<Toast> harness{sim};
};

TEST_F(ToastTest, ShowsAStyledBoxAboveTheBottomEdgeAndHidesItWhenItsTimeIsUp) {
    const Json options = {{"message", "Hello"}, {"duration", "SHORT"}, {"position", "bottom"}, {"data", {{"id", 1}}}};
    const auto shown = harness.call("show", Json::array({options}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].status(), PLDCommandStatus_OK);
    EXPECT_FALSE(shown[0].message());
    EXPECT_TRUE(shown[0].keepCallback());

    auto& view = toast(0);
    EXPECT_TRUE(onPage(view));
    EXPECT_EQ(view.text, "Hello");
    EXPECT_EQ(view.textSize, 13);
    EXPECT_EQ(view.textColor, (platform::Color{255, 255, 255}));
    EXPECT_EQ(view.backgroundColor, (platform::Color{0, 0, 0}));
    EXPECT_EQ(view.cornerRadius, 20);
    // Five characters of 0.6 × 13 points, one line of 1.2 × 13, plus the paddings.
    EXPECT_EQ(view.textFrame, (Rect{16, 12, 39, 16}));
    // The box is 39 + 32 wide and 16 + 24 high, centred at (375 - 71) / 2 = 152.
    EXPECT_EQ(view.frame(), (Rect{152, 667 - 32 - 40, 71, 40}));
    EXPECT_EQ(view.alpha(), 0);

    advance(0.3);
    EXPECT_DOUBLE_EQ(view.alpha(), 0.8);
    // The 2 s count from the end of the 0.3 s fade-in: no record yet at 2.2 s, but one at 2.4 s.
    // The view then fades out and is gone by 2.7 s.
    advance(1.9);
    EXPECT_EQ(results(1).size(), 1u);
    advance(0.2);
    EXPECT_EQ(records(1), (std::vector<std::string>{"-", R"({"message":"Hello","event":"hide","data":{"id":1}})"}));
    EXPECT_FALSE(results(1).back().keepCallback());
    advance(0.3);
    EXPECT_FALSE(onPage(view));
}

TEST_F(ToastTest, StylingAndOffsetShapeTheBox) {
    harness.call("show", Json::array({{{"message", "Hi"},
                                       {"position", "top"},
                                       {"addPixelsY", 10},
                                       {"styling",
                                        {{"opacity", 0.5},
                                         {"backgroundColor", "#ff0000"},
                                         {"textColor", "#00ff00"},
                                         {"textSize", 20},
                                         {"cornerRadius", 4},
                                         {"horizontalPadding", 5},
                                         {"verticalPadding", 1}}}}}));
    auto& view = toast(0);
    EXPECT_EQ(view.backgroundColor, (platform::Color{255, 0, 0}));
    EXPECT_EQ(view.textColor, (platform::Color{0, 255, 0}));
    EXPECT_EQ(view.cornerRadius, 4);
    // Two characters of 0.6 × 20 points make 24, and so does one line of 1.2 × 20. The paddings
    // add 10 and 2, giving a box of 34 by 26.
    EXPECT_EQ(view.textFrame, (Rect{5, 1, 24, 24}));
    EXPECT_EQ(view.frame(), (Rect{(375 - 34) / 2.0, 32 + 10, 34, 26}));
    advance(0.3);
    EXPECT_DOUBLE_EQ(view.alpha(), 0.5);
}

TEST_F(ToastTest, LongTextWrapsWithinFourFifthsOfThePage) {
    harness.call("show", Json::array({{{"message", std::string(100, 'x')}, {"position", "center"}}}));
    // 38 characters of 7.8 points fit in 300; three lines of 15.6 points.
    EXPECT_EQ(toast(0).textFrame, (Rect{16, 12, 297, 47}));
    // The text size is rounded up from 296.4 by 46.8. With 24 points of padding the box is 71
    // high, so its top is at 333.5 - 35.5 = 298.
    EXPECT_EQ(toast(0).frame().y, 667 / 2.0 - (47 + 24) / 2.0);
}

TEST_F(ToastTest, ATapSendsTouchOnceAndNoHideRecord) {
    harness.call("show", Json::array({{{"message", "Tap me"}, {"duration", 1000}, {"position", "center"}}}));
    advance(0.5);
    toast(0).tap();
    toast(0).tap();  // fading out: no second record
    // Runs well past the 1 s duration, to show that no hide record follows a tap.
    advance(10);
    EXPECT_EQ(records(1), (std::vector<std::string>{"-", R"({"message":"Tap me","event":"touch"})"}));
    EXPECT_FALSE(onPage(toast(0)));
}

TEST_F(ToastTest, ANewToastClosesTheLastWithItsOwnRecord) {
    harness.call("show", Json::array({{{"message", "first"}, {"duration", "long"}, {"position", "top"}, {"data", 1}}}));
    advance(1);
    // The first toast's record is sent during this call, before the clock moves, and carries its
    // own data.
    harness.call("show", Json::array({{{"message", "second"}, {"duration", 1500}, {"position", "top"}, {"data", 2}}}));
    EXPECT_EQ(records(1), (std::vector<std::string>{"-", R"({"message":"first","event":"hide","data":1})"}));
    toast(0).tap();
    advance(0.3);
    EXPECT_FALSE(onPage(toast(0)));
    EXPECT_TRUE(onPage(toast(1)));
    // At 1.7 s after the second show, its 0.3 s fade-in and 1.5 s duration are not over yet; 0.2 s
    // later they are.
    advance(1.4);
    EXPECT_EQ(records(2).size(), 1u);
    advance(0.2);
    EXPECT_EQ(records(2), (std::vector<std::string>{"-", R"({"message":"second","event":"hide","data":2})"}));
    // Passes the 4 s the first toast had asked for, so a timer left running would show up as a
    // third result.
    advance(10);
    EXPECT_EQ(results(1).size(), 2u);
    EXPECT_EQ(results(2).size(), 2u);
}

TEST_F(ToastTest, HideAnswersAtOnceAndClosesTheToastForGood) {
    harness.call("show", Json::array({{{"message", "bye"}, {"duration", 500}, {"position", "bottom"}}}));
    advance(0.4);
    const auto hidden = harness.call("hide");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].status(), PLDCommandStatus_OK);
    EXPECT_FALSE(hidden[0].message());
    EXPECT_EQ(records(1), (std::vector<std::string>{"-", R"({"message":"bye","event":"hide"})"}));
    advance(10);
    EXPECT_EQ(results(1).size(), 2u);
    EXPECT_FALSE(onPage(toast(0)));
    EXPECT_EQ(harness.call("hide").size(), 1u);  // nothing shown: still answered
}

TEST_F(ToastTest, RefusedOptionsShowNothing) {
    // The position is checked before the message: the bare text "top" lacks both and gets the
    // position error.
    const struct {
        Json options;
        std::string error;
    } cases[] = {
        {{{"message", "m"}, {"position", "Top"}}, "invalid position. valid options are 'top', 'center' and 'bottom'"},
        {{{"message", "m"}}, "invalid position. valid options are 'top', 'center' and 'bottom'"},
        {Json("top"), "invalid position. valid options are 'top', 'center' and 'bottom'"},
        {{{"position", "top"}}, "a toast needs a message"},
        {{{"message", 5}, {"position", "top"}}, "a toast needs a message"},
    };
    for (const auto& c : cases) {
        const auto answer = harness.call("show", Json::array({c.options}));
        ASSERT_EQ(answer.size(), 1u) << c.options;
        EXPECT_EQ(answer[0].status(), PLDCommandStatus_ERROR) << c.options;
        EXPECT_EQ(answer[0].message(), Json(c.error)) << c.options;
    }
    EXPECT_TRUE(sim.views().toastViews.empty());
}

TEST_F(ToastTest, AfterAPageResetNoRecordOfAnOldToastArrives) {
    harness.call("show", Json::array({{{"message", "old"}, {"duration", 100}, {"position", "top"}}}));
    // The reset takes the toast down without a closing record, so the first answer to show stays
    // the only result even after the 100 ms have passed.
    harness.plugin->onReset();
    advance(10);
    EXPECT_EQ(results(1).size(), 1u);
    EXPECT_FALSE(onPage(toast(0)));
}

}  // namespace
}  // namespace pallad::test

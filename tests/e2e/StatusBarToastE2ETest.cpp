// The title strip and toasts in the real window, clicked through the X
// server as a user would.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "StatusBarPlugins.h"
#include "ToastPlugins.h"
#include "base/Json.h"
#include "e2e/DesktopAppFixture.h"
#include "e2e/XPointer.h"
#include "platform/gtk/WindowPicture.h"

namespace pallad::test {
namespace {

// Turns GLib's loop until `done` or `seconds` pass.
bool iterateUntil(const std::function<bool()>& done, double seconds = 5) {
    // Monotonic time counts microseconds, so 5 seconds add 5,000,000, and a change of the system
    // clock can't shorten or stretch the wait. The iteration below doesn't block, so the deadline
    // is noticed even when no event comes.
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    // Asks once more, so a condition met by the last iteration still counts after the deadline. A
    // condition that held is therefore evaluated twice and must bear repeating.
    return done();
}

// The condition never holds, so the whole time passes while the loop keeps handling the window's
// and the page's events.
void waitFor(double seconds) {
    iterateUntil([] { return false; }, seconds);
}

class StatusBarToastE2E : public DesktopAppFixture {
protected:
    StatusBarToastE2E() {
        registerStatusBarPluginClasses();
        registerToastPluginClasses();
    }

    // Calls `act` on the main loop for each {"ask": name} the page reports.
    void answerAsks(std::function<void(const std::string&)> act) {
        act_ = std::move(act);
        // The plus turns the lambda, which captures nothing, into the plain function pointer GLib
        // takes; the object travels as the data pointer. With noexcept, an exception ends the
        // program instead of unwinding through GLib's C frames.
        poll_ = g_timeout_add(20, +[](gpointer self) noexcept -> gboolean {
            static_cast<StatusBarToastE2E*>(self)->answerNewAsks();
            return G_SOURCE_CONTINUE;
        }, this);
    }

    // The timer holds a bare pointer to this object, so it must go before the members do. The id
    // stays 0 when answerAsks was never called, as in a skipped test, and GLib gives no source
    // that id.
    ~StatusBarToastE2E() override {
        if (poll_) g_source_remove(poll_);
    }


private:
    // The reports accumulate, and answered_ marks how many were handled: after "strip" it is 1, so
    // a later list of "strip" and "toast" runs only "toast". It advances before act_, which may
    // itself turn the main loop for a while.
    void answerNewAsks() {
        const auto asks = reported("ask");
        while (answered_ < asks.size()) {
            const std::string name = asks[answered_++].get<std::string>();
            act_(name);
        }
    }

    std::function<void(const std::string&)> act_;
    std::size_t answered_ = 0;
    guint poll_ = 0;
};

constexpr const char* kConfig = R"(
<feature name='StatusBar'><param name='ios-package' value='PLDStatusBar'/><param name='onload' value='true'/></feature>
<feature name='Toast'><param name='ios-package' value='Toast'/></feature>
<preference name='StatusBarDefaultScrollToTop' value='true'/>)";

// The page steps through the strip's states, measuring itself, then asks
// for clicks: a drag and a click on the strip, then a click on a toast.
constexpr const char* kPage = R"(
document.body.style.cssText = 'margin: 0; height: 3000px; background: #00ff00';
var bar = pallad.plugins.statusBar;
var toast = pallad.plugins.toast;
var taps = 0;
function changed(before) {
  return new Promise(function (resolve) {
    var start = Date.now();
    (function poll() {
      if (innerHeight !== before || Date.now() - start > 3000) resolve(innerHeight);
      else requestAnimationFrame(poll);
    })();
  });
}
bar.onVisibilityChange(function (visible) { report({ visible: visible }); });
bar.onTap(function () {
  taps++;
  setTimeout(function () {
    report({ tap: taps, scrollY: Math.round(scrollY) });
    if (taps > 1) return;
    toast.show({ message: 'Tap me', duration: 60000, position: 'bottom',
                 styling: { opacity: 1, backgroundColor: '#0000ff' } },
               function () { report({ ask: 'toast' }); })
      .then(function (record) { report({ toast: record }); done(); });
  }, 300);
});
(async function () {
  var heights = { under: await changed(0) };
  bar.overlaysWebView(false);
  bar.backgroundColorByHexString('#ff0000');
  heights.below = await changed(heights.under);
  bar.hide();
  heights.hidden = await changed(heights.below);
  bar.show();
  heights.shown = await changed(heights.hidden);
  report({ heights: heights });
  scrollTo(0, 500);
  report({ ask: 'strip' });
})();
)";

TEST_F(StatusBarToastE2E, ClicksOnTheStripAndAToastReachThePageWhichFollowsTheStripAndSeesBoth) {
    if (!XPointer::available()) GTEST_SKIP() << "clicks are sent through an X server";
    makeBundle(kConfig, bridgePage(kPage));

    // The handler fills these during run() and the checks read them afterwards. A null strip or an
    // empty toastBox then means that its ask was never carried out.
    GtkWidget* strip = nullptr;
    double frameWidth = 0;
    double frameHeight = 0;
    std::optional<graphene_rect_t> toastBox;
    unsigned stripPixel = 0;
    unsigned toastPixel = 0;
    unsigned abovePixel = 0;
    answerAsks([&](const std::string& ask) {
        GtkWidget* window = desktop.application().windowWidget();
        XPointer pointer(window);
        strip = desktop.statusBar().strip();
        frameWidth = gtk_widget_get_width(gtk_window_get_child(GTK_WINDOW(window)));
        frameHeight = gtk_widget_get_height(gtk_window_get_child(GTK_WINDOW(window)));
        const graphene_rect_t bar = boundsInWindow(strip);
        if (ask == "strip") {
            // A drag from an empty part of the strip moves the window: no tap.
            const double y = bar.origin.y + bar.size.height / 2;
            pointer.moveTo(bar.origin.x + 20, y);
            pointer.press(true);
            // With the press at 20, the pointer passes 35, 50, 65 and 80, so the window sees a
            // gradual drag and not one jump.
            for (int step = 1; step <= 4; ++step) pointer.moveTo(bar.origin.x + 20 + 15 * step, y);
            pointer.press(false);
            // The page reports a tap 300 ms after it happens. Half a second lets a drag mistaken
            // for a tap show up as its own report, making the taps 1 and 2 where the test expects
            // 1 alone.
            waitFor(0.5);
            const graphene_rect_t moved = boundsInWindow(strip);
            pointer.clickAt(moved.origin.x + 20, moved.origin.y + moved.size.height / 2);
            return;
        }
        GtkWidget* box = findWidget(window, [](GtkWidget* w) { return GTK_IS_DRAWING_AREA(w); });
        // A failed ASSERT here leaves only the handler, not the test, so the results are checked
        // again after run().
        ASSERT_TRUE(box);
        // While the toast is still translucent the green page shines through, and its pixel would
        // not be pure blue.
        ASSERT_TRUE(iterateUntil([box] { return gtk_widget_get_opacity(box) == 1; }));
        toastBox = boundsInWindow(box);
        // Rendering may yield no picture at first, so it is retried; a null result after the time
        // limit fails the check below.
        const auto picture = [&] {
            platform::GObjectRef<GdkTexture> drawn;
            iterateUntil([&] { return bool(drawn = platform::renderWindow(window)); });
            return drawn;
        }();
        ASSERT_TRUE(picture);
        stripPixel = platform::pixelAt(picture.get(), static_cast<int>(bar.origin.x + 10),
                                       static_cast<int>(bar.origin.y + bar.size.height / 2));
        toastPixel = platform::pixelAt(picture.get(), static_cast<int>(toastBox->origin.x + toastBox->size.width / 2),
                                       static_cast<int>(toastBox->origin.y + 3));
        abovePixel = platform::pixelAt(picture.get(), static_cast<int>(toastBox->origin.x + toastBox->size.width / 2),
                                       static_cast<int>(toastBox->origin.y - 10));
        // The click comes after the picture, since it is what ends the toast and lets the page
        // finish.
        pointer.clickAt(toastBox->origin.x + toastBox->size.width / 2, toastBox->origin.y + toastBox->size.height / 2);
    });
    EXPECT_EQ(run(60), 0);

    ASSERT_TRUE(strip);
    const double stripHeight = gtk_widget_get_height(strip);
    EXPECT_EQ(stripHeight, desktop.statusBar().height());
    const auto heights = reported("heights");
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_EQ(heights[0]["under"], frameHeight);
    // With a frame 600 high and a strip of 20, the page should measure 600, 580, 600 and 580.
    EXPECT_EQ(heights[0]["below"], frameHeight - stripHeight);
    EXPECT_EQ(heights[0]["hidden"], frameHeight);
    EXPECT_EQ(heights[0]["shown"], frameHeight - stripHeight);
    EXPECT_EQ(reported("visible"), (std::vector<Json>{true, false, true}));

    // One tap, the click; the drag was none. The page went back to its top.
    EXPECT_EQ(reported("tap"), (std::vector<Json>{1}));
    // The page had scrolled to 500 and its tap listener doesn't scroll, so 0 shows that the
    // application took it back to the top.
    EXPECT_EQ(reported("scrollY"), (std::vector<Json>{0}));

    // The toast sits 32 points above the bottom, centred, over the page.
    ASSERT_TRUE(toastBox);
    const double webViewHeight = frameHeight - stripHeight;
    // The strip's height cancels out: in a frame 600 high the toast's bottom edge lies at 568.
    EXPECT_NEAR(toastBox->origin.y + toastBox->size.height, stripHeight + webViewHeight - 32, 1);
    // Equal margins make twice the left edge plus the width equal the frame: 150 * 2 + 100 = 400.
    EXPECT_NEAR(toastBox->origin.x * 2 + toastBox->size.width, frameWidth, 1);
    // The pixels start at 0, black, which matches none of the three colours, so a picture never
    // taken can't pass.
    EXPECT_EQ(stripPixel, 0xff0000u);
    EXPECT_EQ(toastPixel, 0x0000ffu);
    EXPECT_EQ(abovePixel, 0x00ff00u);
    EXPECT_EQ(reported("toast"), (std::vector<Json>{{{"message", "Tap me"}, {"event", "touch"}}}));
}

}  // namespace
}  // namespace pallad::test

// The keyboard plugin in the real web view: focus on a text field, given by
// the page or by the user's click, becomes the page's keyboard events, and a
// held scroll stays put.
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "KeyboardPlugins.h"
#include "base/Json.h"
#include "e2e/DesktopAppFixture.h"
#include "e2e/XPointer.h"

namespace pallad::test {
namespace {

class KeyboardE2E : public DesktopAppFixture {
protected:
    KeyboardE2E() { registerKeyboardPluginClasses(); }
};

constexpr const char* kConfig =
    "<feature name='Keyboard'><param name='ios-package' value='VorelKeyboard'/>"
    "<param name='onload' value='true'/></feature>";

// Focus, blur, focus and close on a field, each step waiting for its events;
// then the page scrolls itself with the scroll held and let go. An echo
// through the bridge comes back after the plugin's script has run.
constexpr const char* kPage = R"(
var keyboard = pallad.plugins.keyboard;
var events = [];
['native.keyboardshow', 'native.showkeyboard', 'native.keyboardhide', 'native.hidekeyboard'].forEach(function (type) {
  addEventListener(type, function (event) {
    events.push('keyboardHeight' in event ? type + ' ' + event.keyboardHeight : type);
  });
});
var field = document.createElement('input');
document.body.appendChild(field);
var tall = document.createElement('div');
tall.style.height = '5000px';
document.body.appendChild(tall);
function eventsReach(count) {
  return new Promise(function (resolve) {
    var start = Date.now();
    (function poll() {
      if (events.length >= count || Date.now() - start > 3000) resolve();
      else setTimeout(poll, 20);
    })();
  });
}
function echo() {
  return new Promise(function (resolve) { exec(resolve, resolve, 'Echo', 'echo', ['']); });
}
function frames() {
  return new Promise(function (resolve) {
    requestAnimationFrame(function () { requestAnimationFrame(function () { setTimeout(resolve, 100); }); });
  });
}
(async function () {
  field.focus();
  await eventsReach(2);
  var shownState = pallad.plugins.Keyboard.isVisible;
  field.blur();
  await eventsReach(4);
  field.focus();
  await eventsReach(6);
  keyboard.close();
  await eventsReach(8);
  report({ events: events, shownState: shownState, visible: keyboard.isVisible(),
           focused: document.activeElement === field });

  scrollTo(0, 300);
  keyboard.disableScroll(true);
  await echo();
  scrollTo(0, 1200);
  await frames();
  var held = Math.round(scrollY);
  keyboard.disableScroll(false);
  await echo();
  scrollTo(0, 1200);
  await frames();
  report({ scroll: { held: held, free: Math.round(scrollY) } });
  done();
})();
)";

TEST_F(KeyboardE2E, FocusOnATextFieldShowsAndHidesTheKeyboardAndAHeldScrollStays) {
    makeBundle(kConfig, bridgePage(kPage));
    ASSERT_EQ(run(), 0);
    const std::vector<Json> shown{"native.keyboardshow 0", "native.showkeyboard 0"};
    const std::vector<Json> hidden{"native.keyboardhide", "native.hidekeyboard"};
    std::vector<Json> expected;
    for (const auto* pair : {&shown, &hidden, &shown, &hidden}) expected.insert(expected.end(), pair->begin(), pair->end());
    ASSERT_EQ(reported("events"), std::vector<Json>{Json(expected)});
    EXPECT_EQ(reported("shownState"), std::vector<Json>{true});
    EXPECT_EQ(reported("visible"), std::vector<Json>{false});
    EXPECT_EQ(reported("focused"), std::vector<Json>{false});
    EXPECT_EQ(reported("scroll"), (std::vector<Json>{{{"held", 300}, {"free", 1200}}}));
}

// The user clicks into a field and then beside it: each step waits for its
// events, and the page asks for the clicks at points of its own.
constexpr const char* kClickPage = R"(
var events = [];
['native.keyboardshow', 'native.keyboardhide'].forEach(function (type) {
  addEventListener(type, function () { events.push(type); });
});
var field = document.createElement('input');
field.style.cssText = 'position: absolute; left: 40px; top: 40px; width: 200px; height: 30px';
document.body.appendChild(field);
function eventsReach(count) {
  return new Promise(function (resolve) {
    var start = Date.now();
    (function poll() {
      if (events.length >= count || Date.now() - start > 5000) resolve();
      else setTimeout(poll, 20);
    })();
  });
}
(async function () {
  // Clicks reach the page once it has been drawn.
  await new Promise(function (resolve) { requestAnimationFrame(function () { setTimeout(resolve, 200); }); });
  report({ click: { x: 140, y: 55 } });
  await eventsReach(1);
  var focused = document.activeElement === field;
  report({ click: { x: 140, y: 300 } });
  await eventsReach(2);
  report({ events: events, focused: focused, blurred: document.activeElement !== field });
  done();
})();
)";

TEST_F(KeyboardE2E, AClickIntoAFieldShowsTheKeyboardAndAClickBesideItHidesIt) {
    if (!XPointer::available()) GTEST_SKIP() << "clicks are sent through an X server";
    makeBundle(kConfig, bridgePage(kClickPage));
    // Points of the page are points of the web view, wherever it sits in the window.
    const auto clickAt = [this](std::size_t index) {
        return [this, index] {
            GtkWidget* window = desktop.application().windowWidget();
            GtkWidget* web = findWidget(window, [](GtkWidget* widget) { return WEBKIT_IS_WEB_VIEW(widget); });
            ASSERT_TRUE(web);
            const graphene_rect_t page = boundsInWindow(web);
            const Json point = reported("click").at(index);
            XPointer(window).clickAt(page.origin.x + point["x"].get<double>(), page.origin.y + point["y"].get<double>());
        };
    };
    onReported(1, clickAt(0));
    onReported(2, clickAt(1));
    ASSERT_EQ(runUntilReported(3), 0);
    EXPECT_EQ(reported("events"), (std::vector<Json>{{"native.keyboardshow", "native.keyboardhide"}}));
    EXPECT_EQ(reported("focused"), std::vector<Json>{true});
    EXPECT_EQ(reported("blurred"), std::vector<Json>{true});
}

}  // namespace
}  // namespace pallad::test

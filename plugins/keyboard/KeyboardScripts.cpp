#include "KeyboardScripts.h"

#include <charconv>
#include <cmath>

namespace pallad::keyboard {

std::string heightText(double height) {
    // -0 would read "-0".
    if (!std::isfinite(height) || height == 0) return "0";
    // Fixed notation, shortest that reads back the same: the widest double
    // ("0." and 323 zeros before the digits) fits.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, height, std::chars_format::fixed);
    return std::string(text, written.ptr);
}

std::array<std::string, 2> shownScripts(double height) {
    const std::string text = heightText(height);
    return {"pallad.plugins.Keyboard.isVisible = true; pallad.fireWindowEvent('native.keyboardshow', { "
            "'keyboardHeight': " + text + " }); ",
            "pallad.fireWindowEvent('native.showkeyboard', { 'keyboardHeight': " + text + " }); "};
}

std::array<std::string, 2> hiddenScripts() {
    return {"pallad.plugins.Keyboard.isVisible = false; pallad.fireWindowEvent('native.keyboardhide'); ",
            "pallad.fireWindowEvent('native.hidekeyboard'); "};
}

// Focus moving from one field to the next passes through the body; the
// check after a focusout waits a turn so that it sees where focus landed
// and no hide-show pair is sent.
std::string focusWatchScript() {
    return R"JS((function () {
  try {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers.palladKeyboard;
    if (!handler) return;
    var textTypes = /^(text|search|email|url|tel|password|number)$/;
    var active = true;
    var shown = false;
    var editable = function (element) {
      if (!element) return false;
      if (element.isContentEditable) return true;
      var tag = element.tagName;
      if (tag !== 'TEXTAREA' && !(tag === 'INPUT' && textTypes.test(element.type))) return false;
      return !element.readOnly && !element.disabled;
    };
    var update = function () {
      var now = active && editable(document.activeElement);
      if (now === shown) return;
      shown = now;
      handler.postMessage(now);
    };
    document.addEventListener('focusin', update, true);
    document.addEventListener('focusout', function () { setTimeout(update, 0); }, true);
    window.addEventListener('blur', function (event) {
      if (event.target !== window) return;
      active = false;
      update();
    });
    window.addEventListener('focus', function (event) {
      if (event.target !== window) return;
      active = true;
      update();
    });
    update();
  } catch (e) {}
})();)JS";
}

// The listener lives on a symbol-keyed property of the document so that a
// second hold replaces the first and the page's globals stay untouched.
std::string scrollHoldScript(bool hold) {
    return std::string(R"JS((function () {
  try {
    var key = Symbol.for('pallad.keyboard.scrollHold');
    var held = document[key];
    if (held) window.removeEventListener('scroll', held);
    document[key] = undefined;
    if (!)JS") + (hold ? "true" : "false") + R"JS() return;
    var x = window.scrollX, y = window.scrollY;
    var back = function () {
      if (window.scrollX !== x || window.scrollY !== y) window.scrollTo(x, y);
    };
    document[key] = back;
    window.addEventListener('scroll', back);
  } catch (e) {}
})();)JS";
}

std::string blurScript() {
    return "try { document.activeElement && document.activeElement.blur && document.activeElement.blur(); } "
           "catch (e) {}";
}

}  // namespace pallad::keyboard

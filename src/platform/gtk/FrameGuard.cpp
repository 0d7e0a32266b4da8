#include "platform/gtk/FrameGuard.h"

#include "base/Log.h"

namespace pallad::platform {
namespace {

// Where a refused frame reports its first attempt (the script below posts to
// it by this name). It only logs, so any frame may reach it.
constexpr const char* kRefusalHandler = "palladRefusedFrame";

// Runs before any script of the document, so everything it reads is the
// browser's own. The verdict rests on what the browser enforces: whether this
// window may read another window's origin at all, and the origins themselves
// ("null", an opaque origin, never matches).
//
// The main frame is this window's top-level window or, while this window can
// read that one's opener, the opener's main frame: a blank window a refused
// frame opens is judged as that frame.
//
// A refused frame loses `webkit.messageHandlers` and
// `UserMessageHandler.prototype.postMessage` for the life of its window; the
// stand-in it finds drops its messages. Windows it creates have its origin
// and are stripped before it can reach them.
constexpr const char* kGuardScript = R"JS((function () {
  'use strict';
  var originOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(window, 'origin').get);
  var openerOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(window, 'opener').get);

  function readable(other) {
    try { originOf(other); return true; } catch (e) { return false; }
  }

  // The main frame whose standing this window shares.
  function mainFrame() {
    var main = window.top;
    for (var hops = 0; hops < 32; hops++) {
      var opener = openerOf(main);
      if (!opener || !readable(opener)) return main;
      main = opener.top;
    }
    return null;  // openers never chain this far
  }

  function mayPost() {
    var main = mainFrame();
    if (main === window) return true;
    var origin = originOf(window);
    return main !== null && origin !== 'null' && readable(main) && originOf(main) === origin;
  }

  var allowed = false;
  try { allowed = mayPost(); } catch (e) {}
  if (allowed) return;

  var namespace = Object.getPrototypeOf(window.webkit);
  var post = UserMessageHandler.prototype.postMessage;
  if (!post) return;  // an earlier document of this window removed them
  var report = post.bind(window.webkit.messageHandlers.palladRefusedFrame);
  delete namespace.messageHandlers;
  delete UserMessageHandler.prototype.postMessage;

  var reported = false;
  var handlers = Object.freeze({ pallad: Object.freeze({ postMessage: function () {
    if (reported) return;
    reported = true;
    report(location.href);
  } }) });
  Object.defineProperty(namespace, 'messageHandlers', { get: function () { return handlers; } });
})();)JS";

void logRefusal(const Json& body) {
    if (!body.is_string()) return;
    const auto& url = body.get_ref<const std::string&>();
    // A data: URL can be a whole document.
    constexpr std::size_t kLongURL = 1024;
    log("Refused a bridge message from frame {}", url.size() > kLongURL ? truncatedForLog(url) : url);
}

}  // namespace

void installFrameGuard(WebView& webView) {
    webView.addUserScript(kGuardScript, true);
    webView.addScriptMessageHandler(kRefusalHandler, logRefusal);
}

}  // namespace pallad::platform

/*
 * Two scripts run in the page and post arrays of plain values to two message handlers, which check
 * the shape and write one log line for an accepted message. The console script wraps the console
 * methods; the error script listens for errors and unhandled rejections. What arrives is under the
 * page's control, so a body of another shape is dropped without a line.
 */
#include "platform/gtk/PageLog.h"

#include "base/Log.h"

namespace pallad::platform {
namespace {

// The scripts spell these names out in window.webkit.messageHandlers, so a change here needs the
// same change there.
constexpr const char* kConsoleHandler = "palladConsole";
constexpr const char* kErrorHandler = "palladPageError";

// Posts the level and the arguments joined by spaces, then calls the original method with the same
// arguments: console.warn('n', {a: 1}) posts 'warn' and 'n {"a":1}'. The catch around the post
// keeps a failure in it from reaching the page's own call.
constexpr const char* kConsoleScript = R"JS((function () {
  var post = window.webkit.messageHandlers.palladConsole;
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      try {
        post.postMessage([level, Array.prototype.map.call(arguments, function (a) {
          if (typeof a === 'string') return a;
          try { return JSON.stringify(a); } catch (e) { return String(a); }
        }).join(' ')]);
      } catch (e) {}
      return original.apply(console, arguments);
    };
  });
})();)JS";

// Listens on the window in the capture phase: a failed load fires "error" at
// its element and does not bubble, and a listener registered this early runs
// before any of the page's own, which might stop the event.
constexpr const char* kErrorScript = R"JS((function () {
  'use strict';
  var handler = window.webkit.messageHandlers.palladPageError;
  var post = handler.postMessage.bind(handler);
  function report(message, url, line, column) {
    try { post([String(message), String(url || ''), Number(line) || 0, Number(column) || 0]); } catch (e) {}
  }
  function text(value) {
    if (typeof value === 'string') return value;
    try {
      if (value instanceof Error) return String(value);
      var json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (e) {
      return Object.prototype.toString.call(value);
    }
  }
  // Images and media that fail are often expected; what the page's code and
  // looks are made of is not.
  function kindOf(element) {
    if (element instanceof HTMLScriptElement) return element.type === 'module' ? 'module' : 'script';
    if (element instanceof HTMLLinkElement && element.relList.contains('stylesheet')) return 'style sheet';
    return null;
  }
  window.addEventListener('error', function (event) {
    if (event instanceof ErrorEvent) {
      report(event.message, event.filename, event.lineno, event.colno);
      return;
    }
    var kind = kindOf(event.target);
    if (!kind) return;
    var url = event.target.src || event.target.href;
    report('Failed to load ' + kind + ' ' + url, url, 0, 0);
  }, true);
  window.addEventListener('unhandledrejection', function (event) {
    var reason = event.reason;
    var made = reason instanceof Error && reason.sourceURL;
    report('Unhandled rejection: ' + text(reason), made ? reason.sourceURL : location.href,
           made ? reason.line : 0, made ? reason.column : 0);
  }, true);
})();)JS";

// Expects [level, text]. The text has to be a string; a level of another type is written as "log".
void logConsoleLine(const Json& body) {
    if (!body.is_array() || body.size() != 2 || !body[1].is_string()) return;
    log("[page {}] {}", body[0].is_string() ? oneLine(body[0].get<std::string>()) : "log",
        oneLine(body[1].get<std::string>()));
}

// Line and column as the page gave them, when they are positions at all.
unsigned long position(const Json& value) {
    // The bounds are tested before the cast because converting a double too large for the integer
    // is undefined. NaN fails the comparison and gives 0; 12.7 gives 12.
    if (!value.is_number()) return 0;
    const double number = value.get<double>();
    return number >= 1 && number < 1e9 ? static_cast<unsigned long>(number) : 0;
}

void logPageError(const Json& body) {
    if (!body.is_array() || body.size() != 4 || !body[0].is_string() || !body[1].is_string()) return;
    log("[page error] {} ({}:{}:{})", oneLine(body[0].get<std::string>()), oneLine(body[1].get<std::string>()),
        position(body[2]), position(body[3]));
}

}  // namespace

void installPageLog(WebView& webView) {
    // The scripts look up their handlers as they run, so all four calls belong before the page is
    // loaded.
    webView.addUserScript(kConsoleScript, false);
    webView.addUserScript(kErrorScript, false);
    webView.addScriptMessageHandler(kConsoleHandler, logConsoleLine);
    webView.addScriptMessageHandler(kErrorHandler, logPageError);
}

}  // namespace pallad::platform

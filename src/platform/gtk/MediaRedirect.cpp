#include "platform/gtk/MediaRedirect.h"

#include <string_view>

namespace pallad::platform {
namespace {

// Runs first in the app's own pages (of a custom scheme; a page of the web,
// a file page and frames never see the server's address). A media element
// given an address of a custom scheme ("media/a.ogg" in an app://localhost
// page, a pldfile: URL, a converted file address) loads it from the server
// instead: through the src attribute and property of audio, video and
// source elements, the Audio constructor, and elements the parser or
// innerHTML makes (caught as they enter the document, before their load
// starts, and again by load() and play()). The page reads back the address
// it gave: src, currentSrc and getAttribute('src') answer in its terms.
constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  var base = '@BASE@';
  // Addresses the player loads itself, and pages that are not the app's.
  var own = /^(https?|blob|data|file|about|javascript|mediastream|mediasource):$/i;
  if (own.test(location.protocol)) return;

  function served(value) {
    if (typeof value !== 'string' || value === '') return value;
    var url;
    try { url = new URL(value, document.baseURI); } catch (e) { return value; }
    if (own.test(url.protocol) || !url.host) return value;
    return base + '/' + url.protocol.slice(0, -1) + '/' + url.host + url.pathname + url.search;
  }
  function given(value) {
    if (typeof value !== 'string' || value.indexOf(base + '/') !== 0) return value;
    var rest = value.slice(base.length + 1);
    var slash = rest.indexOf('/');
    return rest.slice(0, slash) + '://' + rest.slice(slash + 1);
  }

  var setAttribute = Element.prototype.setAttribute;
  var getAttribute = Element.prototype.getAttribute;
  // Each element's attribute as the page wrote it, and as it was rewritten.
  var written = new WeakMap();
  function isMedia(node) {
    return node instanceof HTMLMediaElement || node instanceof HTMLSourceElement;
  }
  function servedAttribute(node, value) {
    var target = served(value);
    if (target !== value) written.set(node, { given: value, served: target });
    return target;
  }
  function redirect(node) {
    if (!isMedia(node)) return;
    var value = getAttribute.call(node, 'src');
    var target = servedAttribute(node, value);
    if (target !== value) setAttribute.call(node, 'src', target);
  }
  function redirectTree(node) {
    if (!node || !node.querySelectorAll) return;
    redirect(node);
    Array.prototype.forEach.call(node.querySelectorAll('audio, video, source'), redirect);
  }

  [HTMLMediaElement, HTMLSourceElement].forEach(function (type) {
    var src = Object.getOwnPropertyDescriptor(type.prototype, 'src');
    Object.defineProperty(type.prototype, 'src', {
      configurable: true, enumerable: src.enumerable,
      get: function () { return given(src.get.call(this)); },
      set: function (value) { src.set.call(this, served(String(value))); }
    });
  });
  var currentSrc = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'currentSrc');
  Object.defineProperty(HTMLMediaElement.prototype, 'currentSrc', {
    configurable: true, enumerable: currentSrc.enumerable,
    get: function () { return given(currentSrc.get.call(this)); }
  });
  Element.prototype.setAttribute = function (name, value) {
    if (isMedia(this) && String(name).toLowerCase() === 'src') value = servedAttribute(this, String(value));
    return setAttribute.call(this, name, value);
  };
  Element.prototype.getAttribute = function (name) {
    var value = getAttribute.call(this, name);
    if (!isMedia(this) || String(name).toLowerCase() !== 'src') return value;
    var write = written.get(this);
    return write && write.served === value ? write.given : given(value);
  };
  ['load', 'play'].forEach(function (name) {
    var original = HTMLMediaElement.prototype[name];
    HTMLMediaElement.prototype[name] = function () {
      redirectTree(this);
      return original.apply(this, arguments);
    };
  });
  var OriginalAudio = window.Audio;
  var Audio = function Audio(src) {
    return arguments.length ? new OriginalAudio(served(String(src))) : new OriginalAudio();
  };
  Audio.prototype = OriginalAudio.prototype;
  window.Audio = Audio;

  new MutationObserver(function (records) {
    records.forEach(function (record) {
      if (record.type === 'attributes') redirect(record.target);
      Array.prototype.forEach.call(record.addedNodes, redirectTree);
    });
  }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['src'] });
})();)JS";

}  // namespace

std::unique_ptr<LoopbackMediaServer> serveAppMedia(WebView& webView, LoopbackMediaServer::FileLookup lookup) {
    auto server = LoopbackMediaServer::start(std::move(lookup));
    if (!server) return nullptr;
    std::string script(kScript);
    constexpr std::string_view placeholder = "@BASE@";
    script.replace(script.find(placeholder), placeholder.size(), server->base());
    webView.addUserScript(script, false);
    return server;
}

}  // namespace pallad::platform

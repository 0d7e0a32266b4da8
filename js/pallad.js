/*
 * The page side of the Pallad bridge. Include it before your own scripts:
 *
 *   <script src="pallad.js"></script>
 *   document.addEventListener('deviceready', function () {
 *     var exec = pallad.require('pallad/exec');
 *     exec(function ok(result) {}, function fail(error) {}, 'Service', 'action', [args]);
 *   });
 *
 * exec(success, failure, service, action, args) sends one command to the
 * native plugin registered under `service`. Arguments and results are JSON
 * values; an ArrayBuffer (or typed array) travels as an ArrayBuffer, and a
 * result made of several parts arrives as an array. `success` may be called
 * several times for an event stream.
 *
 * Native code calls exec.nativeCallback, exec.nativeEvalAndFetch and
 * exec.nativeFetchMessages, and pallad.fireDocumentEvent and
 * pallad.fireWindowEvent. "deviceready" fires once the document is ready; a
 * listener added after that is called at once.
 */
(function () {
  'use strict';
  if (window.pallad) return;

  var STATUS_NO_RESULT = 0;
  var STATUS_OK = 1;
  var callbacks = {};
  var nextCallback = Math.floor(Math.random() * 1000000000);

  function bytesToBase64(buffer) {
    var bytes = new Uint8Array(buffer);
    var chunks = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      chunks.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(chunks.join(''));
  }

  function base64ToBuffer(text) {
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes.buffer;
  }

  function encodeArgument(value) {
    if (value instanceof ArrayBuffer) return { PLDType: 'ArrayBuffer', data: bytesToBase64(value) };
    if (ArrayBuffer.isView(value)) {
      var view = value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength);
      return { PLDType: 'ArrayBuffer', data: bytesToBase64(view) };
    }
    return value;
  }

  function decodeMessage(message) {
    if (message && message.PLDType === 'ArrayBuffer') return base64ToBuffer(message.data);
    if (message && message.PLDType === 'MultiPart') return message.messages.map(decodeMessage);
    return message;
  }

  function exec(success, failure, service, action, args) {
    var callbackId = null;
    if (success || failure) {
      callbackId = service + nextCallback++;
      callbacks[callbackId] = { success: success, failure: failure };
    }
    var command = [callbackId, service, action, (args || []).map(encodeArgument)];
    window.webkit.messageHandlers.pallad.postMessage(command);
  }

  exec.nativeCallback = function (callbackId, status, message, keepCallback) {
    var callback = callbacks[callbackId];
    if (!callback) return;
    if (!keepCallback) delete callbacks[callbackId];
    if (status === STATUS_NO_RESULT) return;
    var handler = status === STATUS_OK ? callback.success : callback.failure;
    if (handler) handler(decodeMessage(message));
  };

  // Commands are posted as they are made, so there is never a queue to hand
  // back: both return nothing.
  exec.nativeFetchMessages = function () {};
  exec.nativeEvalAndFetch = function (fn) {
    fn();
  };

  function makeEvent(type, data) {
    var event = document.createEvent('Events');
    event.initEvent(type, false, false);
    if (data) for (var key in data) if (Object.prototype.hasOwnProperty.call(data, key)) event[key] = data[key];
    return event;
  }

  var deviceReady = false;
  var addListener = document.addEventListener;
  document.addEventListener = function (type, listener, options) {
    addListener.call(document, type, listener, options);
    if (type === 'deviceready' && deviceReady) {
      setTimeout(function () { listener.call(document, makeEvent('deviceready')); }, 0);
    }
  };

  var modules = { 'pallad/exec': exec };

  window.pallad = {
    version: '7.1.1',
    require: function (name) {
      if (!(name in modules)) throw new Error('module ' + name + ' not found');
      return modules[name];
    },
    exec: exec,
    fireDocumentEvent: function (type, data) {
      document.dispatchEvent(makeEvent(type, data));
    },
    fireWindowEvent: function (type, data) {
      window.dispatchEvent(makeEvent(type, data));
    }
  };

  function ready() {
    if (deviceReady) return;
    deviceReady = true;
    window.pallad.fireDocumentEvent('deviceready');
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ready);
  else setTimeout(ready, 0);
})();

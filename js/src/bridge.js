// The page side of the bridge, and what every plugin module builds on.
//
// Importing this module installs `window.pallad` unless a bridge is already
// there (the bundled pallad.js, for one), in which case that one is used.
// Native code calls exec.nativeCallback, exec.nativeEvalAndFetch,
// exec.nativeFetchMessages, pallad.fireDocumentEvent and
// pallad.fireWindowEvent; those names and the message format are what the
// native side speaks, so they stay as they are.

/** What this page-side script announces it understands. */
export const PAGE_FEATURES = ['resultBatches', 'byteResults'];

const STATUS_NO_RESULT = 0;
const STATUS_OK = 1;
const STATUS_ERROR = 9;
const BASE64_CHUNK = 0x8000;

// Byte buffers.

/** The bytes a buffer or a view covers, as an ArrayBuffer of their own. */
function toArrayBuffer(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes;
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
}

export function bytesToBase64(bytes) {
  const view = new Uint8Array(toArrayBuffer(bytes));
  const chunks = [];
  // fromCharCode takes its arguments on the stack, so long buffers go in pieces.
  for (let i = 0; i < view.length; i += BASE64_CHUNK) {
    chunks.push(String.fromCharCode.apply(null, view.subarray(i, i + BASE64_CHUNK)));
  }
  return btoa(chunks.join(''));
}

export function base64ToArrayBuffer(text) {
  // The engine's own decoder, where it has one, is several times faster.
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text).buffer;
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

function isBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

// Only top-level arguments are decoded by the native side, so only they are
// encoded here.
function encodeArgument(value) {
  return isBytes(value) ? { PLDType: 'ArrayBuffer', data: bytesToBase64(value) } : value;
}

// Calls a callback that waited; what it throws surfaces on its own turn and
// does not hold up the results after it.
function later(callback, message, status) {
  if (!callback) return;
  try {
    callback(message, status);
  } catch (error) {
    setTimeout(() => {
      throw error;
    });
  }
}

function isByteReference(message) {
  return Boolean(message) && message.PLDType === 'ArrayBufferURL';
}

// A large byte result waits in the app's own scheme, to be fetched once. The
// field is what tells the app scheme the request is this script's: no other
// origin can send it.
async function fetchBytes(message) {
  const response = await fetch(message.url, { headers: { 'Pallad-Byte-Result': '1' } });
  if (!response.ok) throw new Error('status ' + response.status);
  return response.arrayBuffer();
}

function decodeMessage(message) {
  if (message && message.PLDType === 'ArrayBuffer') return base64ToArrayBuffer(message.data);
  if (message && message.PLDType === 'MultiPart') return message.messages.map(decodeMessage);
  return message;
}

// The bridge itself.

const modules = {};

/** Makes `value` available as pallad.require(name) on the bridge this copy installed. */
export function provide(name, value) {
  modules[name] = value;
}

function installBridge() {
  const callbacks = {};
  let nextCallback = Math.floor(Math.random() * 1000000000);

  // `once`: the first answer ends the command, even one that asks to keep
  // its callback (plugins whose every answer keeps it).
  function exec(success, failure, service, action, args, once) {
    let callbackId = null;
    if (success || failure) {
      callbackId = service + nextCallback++;
      callbacks[callbackId] = { success, failure, once: once === true };
    }
    const command = [callbackId, service, action, (args || []).map(encodeArgument)];
    // Posted as JSON text: WebKitGTK reorders the keys of objects inside a
    // posted structure, and plugins may depend on their order.
    window.webkit.messageHandlers.pallad.postMessage(JSON.stringify(command));
  }

  // While a result's bytes are being fetched, the results after it wait, so
  // that every callback still hears its answers in the order they were sent.
  let fetching = null;

  exec.nativeCallback = function (callbackId, status, message, keepCallback) {
    const callback = callbacks[callbackId];
    if (!callback) return;
    if (!keepCallback || (callback.once && status !== STATUS_NO_RESULT)) delete callbacks[callbackId];
    if (status === STATUS_NO_RESULT) return;
    const handler = status === STATUS_OK ? callback.success : callback.failure;
    if (!fetching && !isByteReference(message)) {
      if (handler) handler(decodeMessage(message), status);
      return;
    }
    const delivered = (fetching || Promise.resolve())
      .then(() => (isByteReference(message) ? fetchBytes(message) : decodeMessage(message)))
      .then(
        (decoded) => later(handler, decoded, status),
        () => later(callback.failure, 'The result could not be fetched.', STATUS_ERROR),
      );
    fetching = delivered;
    delivered.then(() => {
      if (fetching === delivered) fetching = null;
    });
  };

  // Commands are posted as they are made, so there is never a queue to hand
  // back: both return nothing.
  exec.nativeFetchMessages = function () {};
  exec.nativeEvalAndFetch = function (fn) {
    fn();
  };

  function makeEvent(type, data) {
    const event = document.createEvent('Events');
    event.initEvent(type, false, false);
    if (data) for (const key of Object.keys(data)) event[key] = data[key];
    return event;
  }

  // "deviceready" also reaches listeners added after it fired.
  let deviceReady = false;
  const addListener = document.addEventListener;
  document.addEventListener = function (type, listener, options) {
    addListener.call(document, type, listener, options);
    if (type === 'deviceready' && deviceReady) {
      setTimeout(function () {
        listener.call(document, makeEvent('deviceready'));
      }, 0);
    }
  };

  modules['pallad/exec'] = exec;

  // Tells the native side what this script understands beyond the plain
  // wire format: several results delivered by one script, and large byte
  // results given as the address to fetch them from once.
  const features = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.palladFeatures;
  if (features) features.postMessage(JSON.stringify(PAGE_FEATURES));

  window.pallad = {
    version: '7.1.1',
    require(name) {
      if (!(name in modules)) throw new Error('module ' + name + ' not found');
      return modules[name];
    },
    exec,
    // Plugin modules, and state that native scripts keep for the page.
    plugins: {},
    fireDocumentEvent(type, data) {
      document.dispatchEvent(makeEvent(type, data));
    },
    fireWindowEvent(type, data) {
      window.dispatchEvent(makeEvent(type, data));
    },
  };

  function ready() {
    if (deviceReady) return;
    deviceReady = true;
    window.pallad.fireDocumentEvent('deviceready');
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ready);
  else setTimeout(ready, 0);
}

if (!window.pallad) installBridge();

// Errors.

/**
 * A failed call: `record` is the answer's message as sent, `resultStatus`
 * its bridge status, `service` and `action` the call's (set by the Service
 * that made the call).
 */
export class PalladError extends Error {
  constructor(message, record, resultStatus) {
    super(message);
    this.name = new.target.name;
    this.record = record;
    this.resultStatus = resultStatus;
    this.service = undefined;
    this.action = undefined;
  }
}

// A success without a message is an answer of nothing.
function present(message) {
  return message === null ? undefined : message;
}

function describeFailure(record, service, action) {
  if (typeof record === 'string' && record) return record;
  return service + '.' + action + ' failed';
}

// The statuses with which the native side answers a call to a feature or an
// action the app does not have ("Class not found: Toast", "Invalid action:
// shine"). That is no answer of the plugin, so it makes no plugin's kind of
// error either.
const REFUSALS = { 2: 'Class not found', 7: 'Invalid action' };

function describeRefusal(record, resultStatus, service, action) {
  return service + '.' + action + ': ' + (typeof record === 'string' && record ? record : REFUSALS[resultStatus]);
}

// Services.

/**
 * A native plugin as the page addresses it: by the feature name that the
 * app's config.xml maps to the plugin's class. Set `name` when the app uses
 * another feature name than the module's default.
 */
export class Service {
  constructor(name, makeError) {
    this.name = name;
    this.makeError =
      makeError ||
      ((record, resultStatus, action) => new PalladError(describeFailure(record, this.name, action), record, resultStatus));
  }

  /** Runs an action that answers once; a success without a message resolves undefined. */
  call(action, args) {
    const service = this.name;
    return new Promise((resolve, reject) => {
      window.pallad.exec(
        (message) => resolve(present(message)),
        (record, resultStatus) => reject(this.#failure(record, resultStatus, service, action)),
        service,
        action,
        args,
        true,
      );
    });
  }

  // The error a failed call of `service`.`action` rejects with.
  #failure(record, resultStatus, service, action) {
    const error =
      resultStatus in REFUSALS
        ? new PalladError(describeRefusal(record, resultStatus, service, action), record, resultStatus)
        : this.makeError(record, resultStatus, action);
    if (error instanceof PalladError) {
      error.service = service;
      error.action = action;
    }
    return error;
  }

  /** Runs an action that never answers. */
  send(action, args) {
    window.pallad.exec(null, null, this.name, action, args);
  }

  /**
   * Runs an action that answers repeatedly. `onMessage` gets each message
   * and `onError` each failure, until the plugin ends the stream or the
   * returned function is called.
   */
  subscribe(action, args, onMessage, onError) {
    const service = this.name;
    let active = true;
    window.pallad.exec(
      (message) => {
        if (active) onMessage(present(message));
      },
      (record, resultStatus) => {
        if (active && onError) onError(this.#failure(record, resultStatus, service, action));
      },
      service,
      action,
      args,
    );
    return () => {
      active = false;
    };
  }
}

/*
 * The page side of the Pallad bridge and its plugin modules. Include it
 * before your own scripts:
 *
 *   <script src="pallad.js"></script>
 *   <script>
 *     const { core, file, http } = pallad.plugins;
 *     core.ready.then(async () => {
 *       const answer = await http.get('https://example.org/hello.json', { responseType: 'json' });
 *     });
 *   </script>
 *
 * Every module is under pallad.plugins (core, logger, launchScreen, file,
 * http, device, connection, badge, vibration, statusBar, toast,
 * inAppBrowser, systemBrowser, keyboard, localServer, camera, googleSignIn,
 * appleSignIn, push) and pallad.require('pallad/<name>');
 * pallad.require('pallad/exec') is the raw bridge. docs/javascript-api.md
 * tells more.
 *
 * Generated from js/src by js/tools/bundle.mjs (npm run build): edit those.
 */
(function () {
  'use strict';
  // A page that includes the script twice keeps the first bridge.
  if (window.pallad) return;
  const loaded = {};

  // src/bridge.js
  loaded.bridge = (function () {
    // The page side of the bridge, and what every plugin module builds on.
    //
    // Importing this module installs `window.pallad` unless a bridge is already
    // there (the bundled pallad.js, for one), in which case that one is used.
    // Native code calls exec.nativeCallback, exec.nativeEvalAndFetch,
    // exec.nativeFetchMessages, pallad.fireDocumentEvent and
    // pallad.fireWindowEvent; those names and the message format are what the
    // native side speaks, so they stay as they are.

    /** What this page-side script announces it understands. */
    const PAGE_FEATURES = ['resultBatches', 'byteResults'];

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

    function bytesToBase64(bytes) {
      const view = new Uint8Array(toArrayBuffer(bytes));
      const chunks = [];
      // fromCharCode takes its arguments on the stack, so long buffers go in pieces.
      for (let i = 0; i < view.length; i += BASE64_CHUNK) {
        chunks.push(String.fromCharCode.apply(null, view.subarray(i, i + BASE64_CHUNK)));
      }
      return btoa(chunks.join(''));
    }

    function base64ToArrayBuffer(text) {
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
    function provide(name, value) {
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
    class PalladError extends Error {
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
    class Service {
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

    return {
      PAGE_FEATURES,
      bytesToBase64,
      base64ToArrayBuffer,
      provide,
      PalladError,
      Service,
    };
  })();

  // src/core.js
  loaded.core = (function () {
    // The application's life as the page sees it: readiness, the lifecycle
    // events the native side fires, and the URLs the app is asked to open.


    /** Resolves once the bridge is ready ("deviceready"). */
    const ready = new Promise((resolve) => {
      document.addEventListener('deviceready', () => resolve());
    });

    /** Calls `listener` with each "pause", "resume", "resign" or "active" event; returns a function that stops it. */
    function on(event, listener) {
      document.addEventListener(event, listener);
      return () => document.removeEventListener(event, listener);
    }

    const openURLListeners = new Set();
    // URLs that came before anyone listened; the first listener gets them.
    const waitingURLs = [];

    // The native side calls window.handleOpenURL(url) once the page is ready.
    window.handleOpenURL = function (url) {
      if (openURLListeners.size === 0) {
        waitingURLs.push(url);
        return;
      }
      for (const listener of [...openURLListeners]) listener(url);
    };

    /** Calls `listener` with each URL the app is asked to open; returns a function that stops it. */
    function onOpenURL(listener) {
      openURLListeners.add(listener);
      for (const url of waitingURLs.splice(0)) listener(url);
      return () => {
        openURLListeners.delete(listener);
      };
    }

    return {
      ready,
      on,
      onOpenURL,
    };
  })();

  // src/logger.js
  loaded.logger = (function () {
    // Lines in the native log.

    const { Service } = loaded.bridge;

    /** The logger plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('Console');

    /** Writes `message` to the native log under `level`; anything but text is logged as its JSON. */
    function logLevel(level, message) {
      service.send('logLevel', [level, message]);
    }

    /** Writes `message` as it is, with no level in front. */
    const log = (message) => logLevel('LOG', message);
    const debug = (message) => logLevel('DEBUG', message);
    const info = (message) => logLevel('INFO', message);
    const warn = (message) => logLevel('WARN', message);
    const error = (message) => logLevel('ERROR', message);

    return {
      service,
      logLevel,
      log,
      debug,
      info,
      warn,
      error,
    };
  })();

  // src/launchScreen.js
  loaded.launchScreen = (function () {
    // The launch screen over the web view.

    const { Service } = loaded.bridge;

    /** The launch-screen plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('LaunchScreen');

    function show() {
      service.send('show', []);
    }

    function hide() {
      service.send('hide', []);
    }

    return {
      service,
      show,
      hide,
    };
  })();

  // src/file.js
  loaded.file = (function () {
    // The app's files: named file systems over its folders, entries in them,
    // reading and writing. Entries are addressed by "pldfile" URLs, which the web
    // view also loads (an <img> can show a picture the page wrote).

    const { PalladError, Service } = loaded.bridge;

    /** File error codes, as the file plugin answers them. */
    const FileErrorCode = Object.freeze({
      NOT_FOUND_ERR: 1,
      ABORT_ERR: 3,
      NOT_READABLE_ERR: 4,
      ENCODING_ERR: 5,
      NO_MODIFICATION_ALLOWED_ERR: 6,
      SYNTAX_ERR: 8,
      INVALID_MODIFICATION_ERR: 9,
      QUOTA_EXCEEDED_ERR: 10,
      TYPE_MISMATCH_ERR: 11,
      PATH_EXISTS_ERR: 12,
    });

    const CODE_TEXTS = {
      NOT_FOUND_ERR: 'No file or directory is there',
      ABORT_ERR: 'The operation was stopped',
      NOT_READABLE_ERR: 'The file cannot be read',
      ENCODING_ERR: 'The URL, name or text encoding is not valid',
      NO_MODIFICATION_ALLOWED_ERR: 'It may not be changed',
      SYNTAX_ERR: 'The request is malformed',
      INVALID_MODIFICATION_ERR: 'That change is not possible',
      QUOTA_EXCEEDED_ERR: 'There is not enough space',
      TYPE_MISMATCH_ERR: 'A file is there where a directory was asked for, or the other way round',
      PATH_EXISTS_ERR: 'Something is already there',
    };

    /** A failed file operation: `code` and `codeName` when the plugin answered a code, otherwise null. */
    class FileError extends PalladError {
      constructor(record, resultStatus) {
        const codeName = Object.keys(FileErrorCode).find((name) => FileErrorCode[name] === record);
        let message = 'The file operation failed';
        if (codeName) message = CODE_TEXTS[codeName] + ' (' + codeName + ')';
        else if (typeof record === 'string' && record) message = record;
        super(message, record, resultStatus);
        this.code = codeName ? record : null;
        this.codeName = codeName || null;
      }
    }

    /** The file plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('File', (record, resultStatus) => new FileError(record, resultStatus));

    /** The type numbers of the two file systems the plugin sets up first. */
    const TEMPORARY = 0;
    const PERSISTENT = 1;

    const URL_PREFIX = 'pldfile://localhost/';

    class Entry {
      constructor(record) {
        this.isFile = record.isFile;
        this.isDirectory = record.isDirectory;
        this.name = record.name;
        this.fullPath = record.fullPath;
        this.filesystemName = record.filesystemName;
        this.nativeURL = record.nativeURL;
      }

      /** The "pldfile" URL of the entry, which the web view loads too. */
      toURL() {
        return URL_PREFIX + this.filesystemName + this.fullPath.split('/').map(encodeURIComponent).join('/');
      }

      /** The platform's own URL of the entry ("file://" for local files). */
      toNativeURL() {
        return this.nativeURL;
      }

      getParent() {
        return entryCall('getParent', [this.toURL()]);
      }

      /** Removes a file or an empty directory. */
      remove() {
        return service.call('remove', [this.toURL()]);
      }

      /** Copies the entry into `parent`, under `newName` or its own name. */
      copyTo(parent, newName) {
        return entryCall('copyTo', copyArguments(this, parent, newName));
      }

      /** Moves the entry into `parent`, under `newName` or its own name. */
      moveTo(parent, newName) {
        return entryCall('moveTo', copyArguments(this, parent, newName));
      }

      getMetadata() {
        return service.call('getFileMetadata', [this.toURL()]);
      }

      setMetadata(metadata) {
        return service.call('setMetadata', [this.toURL(), metadata]);
      }
    }

    // The plugin refuses a name argument that is there but not text, so without
    // a name there is no argument.
    function copyArguments(entry, parent, newName) {
      const args = [entry.toURL(), parent.toURL()];
      if (newName !== undefined && newName !== null) args.push(newName);
      return args;
    }

    class DirectoryEntry extends Entry {
      /** The file at `path` below this directory; `create` makes it, `exclusive` refuses one that exists. */
      getFile(path, options = {}) {
        return entryCall('getFile', [this.toURL(), path, options]);
      }

      /** The directory at `path` below this directory, with the options of getFile. */
      getDirectory(path, options = {}) {
        return entryCall('getDirectory', [this.toURL(), path, options]);
      }

      readEntries() {
        return entriesCall('readEntries', [this.toURL()]);
      }

      /** Removes the directory and everything in it. */
      removeRecursively() {
        return service.call('removeRecursively', [this.toURL()]);
      }
    }

    // A range reads from `start` up to `end` (exclusive); without an end, or with
    // a negative one, to the end of the file.
    function rangeArguments({ start = 0, end = -1 } = {}) {
      return [start, end];
    }

    class FileEntry extends Entry {
      /** The file's text (UTF-8). */
      readAsText(range) {
        return service.call('readAsText', [this.toURL(), 'UTF-8', ...rangeArguments(range)]);
      }

      /** The file as a "data:" URL with its MIME type. */
      readAsDataURL(range) {
        return service.call('readAsDataURL', [this.toURL(), ...rangeArguments(range)]);
      }

      readAsArrayBuffer(range) {
        return service.call('readAsArrayBuffer', [this.toURL(), ...rangeArguments(range)]);
      }

      /** The file's bytes as a string of character codes 0 to 255. */
      readAsBinaryString(range) {
        return service.call('readAsBinaryString', [this.toURL(), ...rangeArguments(range)]);
      }

      /**
       * Writes text (as UTF-8) or bytes at `position`, making the file if need
       * be. The file then ends with what was written: anything after `position`
       * is replaced. Resolves with the number of bytes written.
       */
      write(data, position = 0) {
        return service.call('write', [this.toURL(), data, position]);
      }

      /** Cuts the file to `size` bytes (or pads it with zeros); resolves with the new size. */
      truncate(size) {
        return service.call('truncate', [this.toURL(), size]);
      }
    }

    /** The entry a plugin's entry record describes. */
    function toEntry(record) {
      return record.isDirectory ? new DirectoryEntry(record) : new FileEntry(record);
    }

    function entryCall(action, args) {
      return service.call(action, args).then(toEntry);
    }

    function entriesCall(action, args) {
      return service.call(action, args).then((records) => records.map(toEntry));
    }

    /** Every file system, each with its root directory. */
    function fileSystems() {
      return entriesCall('requestAllFileSystems', []).then((roots) => roots.map((root) => ({ name: root.filesystemName, root })));
    }

    /**
     * The file system of a type number (TEMPORARY, PERSISTENT, ...) or a name
     * ("persistent", "cache", "bundle", ...); `size` is the space the app wants
     * there, in bytes.
     */
    async function requestFileSystem(type, size = 0) {
      const number = typeof type === 'string' ? await typeNumberOf(type) : type;
      const { name, root } = await service.call('requestFileSystem', [number, size]);
      return { name, root: toEntry(root) };
    }

    // A file system's type number is its place in the list of all of them.
    async function typeNumberOf(name) {
      const roots = await service.call('requestAllFileSystems', []);
      const number = roots.findIndex((root) => root.filesystemName === name);
      if (number < 0) throw new FileError(FileErrorCode.NOT_FOUND_ERR);
      return number;
    }

    /** The entry a "pldfile" or "file" URL names. */
    function resolveURL(url) {
      return entryCall('resolveLocalFileSystemURI', [url]);
    }

    /** The app's folders as "file" URLs, each ending with "/". */
    function paths() {
      return service.call('requestAllPaths', []);
    }

    /** The local path of the entry a URL names. */
    function localPath(url) {
      return service.call('_getLocalFilesystemPath', [url]);
    }

    /** Free bytes on the volume of the app's documents. */
    function freeDiskSpace() {
      return service.call('getFreeDiskSpace', []).then(Number);
    }

    /** Whether something is at a local path. */
    function fileExists(path) {
      return service.call('testFileExists', [path]).then((found) => found === 1);
    }

    /** Whether a directory is at a local path. */
    function directoryExists(path) {
      return service.call('testDirectoryExists', [path]).then((found) => found === 1);
    }

    return {
      FileErrorCode,
      FileError,
      service,
      TEMPORARY,
      PERSISTENT,
      Entry,
      DirectoryEntry,
      FileEntry,
      toEntry,
      fileSystems,
      requestFileSystem,
      resolveURL,
      paths,
      localPath,
      freeDiskSpace,
      fileExists,
      directoryExists,
    };
  })();

  // src/http.js
  loaded.http = (function () {
    // HTTP requests made by the native side: no CORS, the app's own TLS trust
    // settings and client certificate, uploads of local files and downloads
    // straight to disk.

    const { PalladError, Service, base64ToArrayBuffer, bytesToBase64 } = loaded.bridge;
    const { toEntry } = loaded.file;

    /** The statuses of requests that got no answer from a server. */
    const ErrorStatus = Object.freeze({
      FAILED: -1,
      TLS: -2,
      HOST_NOT_FOUND: -3,
      TIMED_OUT: -4,
      UNSUPPORTED_URL: -5,
      NOT_CONNECTED: -6,
      ABORTED: -8,
    });

    /**
     * A request that failed: the server's `status`, `url`, `headers` and body
     * text (`error`), or a negative status from ErrorStatus and why (`error`).
     */
    class HttpError extends PalladError {
      constructor(record, resultStatus) {
        // A failure the plugin could only put in words arrives as text.
        const fields = record !== null && typeof record === 'object' ? record : { error: String(record) };
        const status = fields.status ?? ErrorStatus.FAILED;
        // A server that answered with a status other than 2xx is named by it; any
        // other failure, a negative status after the server's head included, by
        // the plugin's text.
        const refused = fields.headers && status >= 0 && (status < 200 || status > 299);
        super(refused ? 'HTTP ' + status : fields.error || 'The request failed', record, resultStatus);
        this.status = status;
        this.url = fields.url;
        this.headers = fields.headers;
        this.error = fields.error;
      }
    }

    /** The HTTP plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('PalladHttpPlugin', (record, resultStatus) => new HttpError(record, resultStatus));

    const SERIALIZERS = ['urlencoded', 'json', 'utf8', 'raw', 'multipart'];
    const RESPONSE_TYPES = ['text', 'json', 'arraybuffer', 'blob'];
    const ACTIONS_WITH_BODY = ['post', 'put', 'patch'];
    const ACTIONS_WITHOUT_BODY = ['get', 'delete', 'head', 'options'];

    const requestIdPrefix = 'request-' + Math.random().toString(36).slice(2) + '-';
    let requestCount = 0;

    function checkOneOf(value, allowed, what) {
      if (!allowed.includes(value)) throw new TypeError(what + ' "' + value + '" is not one of ' + allowed.join(', '));
    }

    // The options every request takes, with their defaults. The plugin reads only
    // the second of its two timeout slots; both get the same value.
    function requestSettings({
      headers = {},
      timeout = null,
      followRedirect = true,
      responseType = 'text',
      requestId = requestIdPrefix + ++requestCount,
      signal,
    }) {
      checkOneOf(responseType, RESPONSE_TYPES, 'The response type');
      return { headers, timeouts: [timeout, timeout], followRedirect, responseType, requestId, signal };
    }

    /** Sets how servers' certificates are judged: "default", "legacy", "nocheck" or "pinned". */
    function setServerTrustMode(mode) {
      return service.call('setServerTrustMode', [mode]);
    }

    /**
     * Sets the client certificate: "none", "systemstore" or "buffer" (a PKCS#12
     * file's bytes and its passphrase).
     */
    function setClientAuthMode(mode, { alias = null, pkcs12 = null, passphrase = null } = {}) {
      return service.call('setClientAuthMode', [mode, alias, pkcs12, passphrase]);
    }

    /** Stops a running request; resolves whether there was one to stop. */
    function abort(requestId) {
      return service.call('abort', [requestId]).then((answer) => answer.aborted);
    }

    // The native side takes a multipart body as parallel arrays, the bytes in
    // Base64.
    function multipartBody(parts) {
      const encoder = new TextEncoder();
      return {
        buffers: parts.map((part) => bytesToBase64(typeof part.data === 'string' ? encoder.encode(part.data) : part.data)),
        names: parts.map((part) => part.name),
        fileNames: parts.map((part) => part.fileName ?? null),
        types: parts.map((part) => part.type ?? 'application/octet-stream'),
      };
    }

    function encodeBody(data, serializer) {
      if (data === undefined || data === null) return null;
      if (serializer === 'utf8') return { text: data };
      if (serializer === 'multipart') return multipartBody(data);
      return data;
    }

    function decodeData(data, responseType, headers) {
      switch (responseType) {
        case 'text':
          return data;
        case 'json':
          return data === '' ? null : JSON.parse(data);
        case 'arraybuffer':
          return base64ToArrayBuffer(data);
        case 'blob':
          return new Blob([base64ToArrayBuffer(data)], { type: headers['content-type'] || '' });
      }
    }

    function toResponse({ status, url, headers, data }, responseType) {
      // A HEAD request answers no data.
      return { status, url, headers, data: data === undefined ? undefined : decodeData(data, responseType, headers) };
    }

    // Runs a request under its id; the signal, if any, aborts it.
    function transfer(action, args, { requestId, signal }) {
      if (signal && signal.aborted) {
        return Promise.reject(new HttpError({ status: ErrorStatus.ABORTED, error: 'Request was aborted' }));
      }
      const stop = () => abort(requestId);
      if (signal) signal.addEventListener('abort', stop);
      return service.call(action, args).finally(() => {
        if (signal) signal.removeEventListener('abort', stop);
      });
    }

    /**
     * Sends a request with any of the methods the plugin knows. `options.data`
     * is the body of POST, PUT and PATCH, encoded by `options.serializer`.
     */
    async function request(method, url, options = {}) {
      const action = method.toLowerCase();
      checkOneOf(action, [...ACTIONS_WITH_BODY, ...ACTIONS_WITHOUT_BODY], 'The method');
      const settings = requestSettings(options);
      const { headers, timeouts, followRedirect, responseType, requestId } = settings;
      let args = [url, headers, ...timeouts, followRedirect, responseType, requestId];
      if (ACTIONS_WITH_BODY.includes(action)) {
        const { data, serializer = 'urlencoded' } = options;
        checkOneOf(serializer, SERIALIZERS, 'The serializer');
        args = [url, encodeBody(data, serializer), serializer, ...args.slice(1)];
      }
      return toResponse(await transfer(action, args, settings), responseType);
    }

    const get = (url, options) => request('get', url, options);
    const del = (url, options) => request('delete', url, options);
    const head = (url, options) => request('head', url, options);
    const options = (url, options) => request('options', url, options);
    const post = (url, data, options) => request('post', url, { ...options, data });
    const put = (url, data, options) => request('put', url, { ...options, data });
    const patch = (url, data, options) => request('patch', url, { ...options, data });

    /**
     * Posts local files as one multipart request: each of `files` names a
     * "file" URL (or a FileEntry) and the form field it goes in.
     */
    async function uploadFiles(url, files, options = {}) {
      const settings = requestSettings(options);
      const { headers, timeouts, followRedirect, responseType, requestId } = settings;
      const fileURLs = files.map(({ file }) => (typeof file === 'string' ? file : file.toNativeURL()));
      const names = files.map(({ name }) => name);
      const args = [url, headers, fileURLs, names, ...timeouts, followRedirect, responseType, requestId];
      return toResponse(await transfer('uploadFiles', args, settings), responseType);
    }

    /**
     * Saves the body of a GET request at `destination`, a local path (or a
     * "file://" path, taken as it is written). Resolves with the response and
     * the saved file's entry.
     */
    async function downloadFile(url, destination, options = {}) {
      const settings = requestSettings(options);
      const { headers, timeouts, followRedirect, requestId } = settings;
      const args = [url, headers, destination, ...timeouts, followRedirect, requestId];
      const { status, url: finalURL, headers: received, file } = await transfer('downloadFile', args, settings);
      return { status, url: finalURL, headers: received, file: file ? toEntry(file) : null };
    }

    return {
      ErrorStatus,
      HttpError,
      service,
      setServerTrustMode,
      setClientAuthMode,
      abort,
      request,
      get,
      head,
      options,
      post,
      put,
      patch,
      delete: del,
      uploadFiles,
      downloadFile,
    };
  })();

  // src/device.js
  loaded.device = (function () {
    // The device the app runs on, as the native side describes it.

    const { Service } = loaded.bridge;

    /** The device plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('Device');

    /** Maker, model, system, framework version and the installation's id. */
    function info() {
      return service.call('getDeviceInfo', []);
    }

    return {
      service,
      info,
    };
  })();

  // src/connection.js
  loaded.connection = (function () {
    // The kind of network connection: what it is now, and when it changes.
    //
    // The native side holds one callback for getConnectionInfo and a new request
    // replaces it, so the module runs a single subscription for all its users.

    const { Service } = loaded.bridge;

    /** The connection plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('Connection');

    const CELLULAR_TYPES = ['2g', '3g', '4g', 'cellular'];

    /** Whether a connection type is one of a mobile network. */
    function isCellular(type) {
      return CELLULAR_TYPES.includes(type);
    }

    const listeners = new Set();
    // The type() calls made before the subscription's first answer.
    const waiting = [];
    // Stops the running subscription; null when none runs.
    let stopSubscription = null;
    // The type the running subscription last reported; undefined before its first answer.
    let current;
    // The last type reported by any subscription, so that a failed one does not
    // make its successor's first answer count as a change.
    let lastSeen;

    function subscribe() {
      if (stopSubscription) return;
      stopSubscription = service.subscribe('getConnectionInfo', [], report, fail);
    }

    function report(type) {
      const changed = lastSeen !== undefined && type !== lastSeen;
      current = lastSeen = type;
      for (const { resolve } of waiting.splice(0)) resolve(type);
      if (changed) for (const listener of [...listeners]) listener(type);
    }

    // The native callback may be gone after a failure, so the next use asks anew.
    function fail(error) {
      stopSubscription();
      stopSubscription = null;
      current = undefined;
      for (const { reject } of waiting.splice(0)) reject(error);
    }

    /** The current connection type. */
    function type() {
      subscribe();
      if (current !== undefined) return Promise.resolve(current);
      return new Promise((resolve, reject) => waiting.push({ resolve, reject }));
    }

    /** Calls `listener` with the new type each time it changes; returns a function that stops it. */
    function onChange(listener) {
      subscribe();
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    }

    return {
      service,
      isCellular,
      type,
      onChange,
    };
  })();

  // src/badge.js
  loaded.badge = (function () {
    // The number on the app's icon, and the badge settings the app keeps.

    const { Service } = loaded.bridge;

    /** The badge plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('Badge');

    // Reads and writes of the number run one after another: increase() reads,
    // then writes, and any other change made meanwhile would be lost between the two.
    let queue = Promise.resolve();

    function inTurn(step) {
      const result = queue.then(step);
      queue = result.catch(() => {});
      return result;
    }

    // A value that is no number is refused on the page, before anything is
    // sent; as a rejection, like every other failure of the module.
    function refusal(value, what) {
      if (typeof value === 'number' && Number.isFinite(value)) return null;
      return Promise.reject(new TypeError(what + ' must be a finite number, not ' + String(value)));
    }

    function change(by, sign) {
      return (
        refusal(by, 'The amount') ||
        inTurn(async () => {
          const number = await service.call('get', []);
          return service.call('set', [number + sign * by]);
        })
      );
    }

    /** The number on the badge. */
    function get() {
      return inTurn(() => service.call('get', []));
    }

    /**
     * Shows `number` on the badge; resolves with the number the plugin set (it
     * keeps to 0 through 2147483647 and drops fractions).
     */
    function set(number) {
      return refusal(number, 'The badge number') || inTurn(() => service.call('set', [number]));
    }

    /** Takes the number off the badge; resolves with 0. */
    function clear() {
      return inTurn(() => service.call('clear', []));
    }

    /** Adds `by` to the number; resolves with the new number. */
    const increase = (by = 1) => change(by, 1);

    /** Takes `by` off the number (down to 0); resolves with the new number. */
    const decrease = (by = 1) => change(by, -1);

    /** Whether the desktop can show a badge. */
    function isSupported() {
      return service.call('check', []);
    }

    /** Asks for permission to show the badge; resolves whether it is granted. */
    function requestPermission() {
      return service.call('request', []);
    }

    /** The configuration saveConfig() stored last, or null when there is none. */
    function loadConfig() {
      return service.call('load', []).then((config) => config ?? null);
    }

    /** Stores a configuration (any JSON value) for loadConfig(). */
    function saveConfig(config) {
      service.send('save', [config]);
    }

    return {
      service,
      get,
      set,
      clear,
      increase,
      decrease,
      isSupported,
      requestPermission,
      loadConfig,
      saveConfig,
    };
  })();

  // src/vibration.js
  loaded.vibration = (function () {
    // A short vibration of the device.

    const { Service } = loaded.bridge;

    /** The vibration plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('Vibration');

    /** Vibrates the device once; the plugin does not answer. */
    function vibrate() {
      service.send('vibrate', []);
    }

    return {
      service,
      vibrate,
    };
  })();

  // src/statusBar.js
  loaded.statusBar = (function () {
    // The strip at the top of the app's window: its visibility, content style,
    // colour and whether the page runs under it, and taps on it.
    //
    // The native side sends taps and visibility on the one channel that `_ready`
    // opens (a new `_ready` replaces it), so the module runs a single
    // subscription for all its listeners, started on first use.

    const { Service } = loaded.bridge;

    /** The status-bar plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('StatusBar');

    const tapListeners = new Set();
    const visibilityListeners = new Set();
    // Stops the running subscription; null when none runs.
    let stopSubscription = null;
    // What the plugin last reported or the page last asked for.
    let visible = true;

    function subscribe() {
      if (stopSubscription) return;
      stopSubscription = service.subscribe('_ready', [], report, fail);
    }

    function report(event) {
      if (typeof event === 'boolean') {
        visible = event;
        for (const listener of [...visibilityListeners]) listener(event);
      } else if (event && event.type === 'tap') {
        for (const listener of [...tapListeners]) listener();
      }
    }

    // The native channel may be gone after a failure, so the next use asks anew.
    function fail() {
      stopSubscription();
      stopSubscription = null;
    }

    function send(action, args = []) {
      subscribe();
      service.send(action, args);
    }

    function listen(listeners, listener) {
      subscribe();
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    }

    /** Calls `listener` on every tap on the strip; returns a function that stops it. */
    function onTap(listener) {
      return listen(tapListeners, listener);
    }

    /** Calls `listener` with true or false when the strip shows or hides; returns a function that stops it. */
    function onVisibilityChange(listener) {
      return listen(visibilityListeners, listener);
    }

    /** Whether the strip is showing, as last reported or asked for. */
    function isVisible() {
      subscribe();
      return visible;
    }

    /** True: the page runs under a see-through strip; false: it starts below the coloured strip. */
    function overlaysWebView(overlays) {
      send('overlaysWebView', [Boolean(overlays)]);
    }

    /** Dark text on the strip. */
    function styleDefault() {
      send('styleDefault');
    }

    /** Light text on the strip. */
    function styleLightContent() {
      send('styleLightContent');
    }

    /** Paints the strip with a "#RRGGBB" colour; other texts are ignored (and logged natively). */
    function backgroundColorByHexString(text) {
      send('backgroundColorByHexString', [text]);
    }

    /** Paints the strip with a named colour: black, darkGray, lightGray, white, gray, red, green, blue, cyan, yellow, magenta, orange, purple, brown or clear. */
    function backgroundColorByName(name) {
      send('backgroundColorByName', [name]);
    }

    /** Hides the strip. */
    function hide() {
      visible = false;
      send('hide');
    }

    /** Shows the strip. */
    function show() {
      visible = true;
      send('show');
    }

    return {
      service,
      onTap,
      onVisibilityChange,
      isVisible,
      overlaysWebView,
      styleDefault,
      styleLightContent,
      backgroundColorByHexString,
      backgroundColorByName,
      hide,
      show,
    };
  })();

  // src/toast.js
  loaded.toast = (function () {
    // A short message over the page: shown for a while, tapped or hidden early.

    const { Service } = loaded.bridge;

    /** The toast plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('Toast');

    /**
     * Shows a toast; a newer toast replaces it. Resolves with the record that
     * closes it: { event: 'touch' } when tapped, { event: 'hide' } when its time
     * ran out, hide() was called or a newer toast took its place; each with the
     * message and, when given, the data. `onShown` runs once it is on screen.
     */
    function show(options, onShown) {
      return new Promise((resolve, reject) => {
        service.subscribe(
          'show',
          [options],
          (record) => {
            // The first answer, without a message, says the toast is up.
            if (record !== undefined) resolve(record);
            else if (onShown) onShown();
          },
          reject,
        );
      });
    }

    /** Hides the toast shown last; its show() resolves with a 'hide' record. */
    function hide() {
      return service.call('hide', []);
    }

    return {
      service,
      show,
      hide,
    };
  })();

  // src/inAppBrowser.js
  loaded.inAppBrowser = (function () {
    // A browser inside the app, over the page: its events, scripts and styles
    // put into its page, and its window.
    //
    // The native side has one browser and sends its events on the callback of
    // the newest `open`, so a Browser hears events until a newer open is
    // accepted; from then on the newest one does.

    const { PalladError, Service } = loaded.bridge;

    /** The in-app browser plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('InAppBrowser');

    const EVENT_TYPES = ['loadstart', 'loadstop', 'loaderror', 'beforeload', 'message', 'exit'];

    // The option text is "key=value" items joined by ",", so neither character
    // can travel inside a key or a value.
    function optionText(value, what) {
      if (!['boolean', 'string', 'number'].includes(typeof value)) {
        throw new TypeError(`The option ${what} must be a text, a number or a boolean`);
      }
      const text = typeof value === 'boolean' ? (value ? 'yes' : 'no') : String(value);
      if (/[,=]/.test(text)) throw new TypeError(`The option ${what} cannot hold "," or "=": ${text}`);
      return text;
    }

    function serializeOptions(options) {
      if (typeof options === 'string') return options;
      if (options == null) return '';
      if (typeof options !== 'object') throw new TypeError('The options must be a text or an object');
      return Object.entries(options)
        .filter(([, value]) => value != null)
        .map(([key, value]) => `${optionText(key, 'name')}=${optionText(value, key)}`)
        .join(',');
    }

    // The Browser that native events reach now; null before the first accepted open.
    let newest = null;

    /** The in-app browser as one `open` made it; see open(). */
    class Browser {
      #listeners = new Map(EVENT_TYPES.map((type) => [type, new Set()]));
      #stopEvents;
      #ended = false;
      #accept;
      #fail;
      #close;

      constructor(args) {
        this.ready = new Promise((resolve, reject) => {
          this.#accept = resolve;
          this.#fail = reject;
        });
        this.closed = new Promise((resolve) => {
          this.#close = resolve;
        });
        this.#stopEvents = service.subscribe(
          'open',
          args,
          (record) => (record === undefined ? this.#takeOver() : this.#dispatch(record)),
          (error) => this.#failure(error),
        );
      }

      #failure(error) {
        const record = error.record;
        if (record?.type === 'loaderror') {
          // "-1" comes as a text when a POST was stopped before loading.
          this.#dispatch({ ...record, code: Number(record.code) });
        } else {
          // Only the open itself fails otherwise; its browser never reports.
          this.#fail(error);
          this.#end();
        }
      }

      #dispatch(event) {
        const listeners = this.#listeners.get(event?.type);
        if (!listeners) return;
        try {
          for (const listener of [...listeners]) listener(event);
        } finally {
          if (event.type === 'exit') this.#end();
        }
      }

      // The native side accepted this open and sends its events here from now on.
      #takeOver() {
        this.#accept();
        if (newest && newest !== this) newest.#replaceWith(this);
        newest = this;
      }

      #replaceWith(next) {
        this.#stopListening();
        // The one native browser lives on; it closes when the newest hears "exit".
        this.#close(next.closed);
      }

      #end() {
        this.#stopListening();
        this.#close();
        if (newest === this) newest = null;
      }

      #stopListening() {
        this.#ended = true;
        this.#stopEvents();
        for (const listeners of this.#listeners.values()) listeners.clear();
      }

      /** Calls `listener` with each event of `type`; returns a function that stops it. */
      on(type, listener) {
        const listeners = this.#listeners.get(type);
        if (!listeners) throw new TypeError(`No browser event is called ${type}`);
        if (!this.#ended) listeners.add(listener);
        return () => {
          listeners.delete(listener);
        };
      }

      /** Closes the native browser; "exit" follows. */
      close() {
        service.send('close', []);
      }

      /** Shows the native browser after a hidden open or hide(). */
      show() {
        service.send('show', []);
      }

      /** Hides the native browser and keeps its page. */
      hide() {
        service.send('hide', []);
      }

      /**
       * Runs `code` in the browser's page and resolves with its value, or loads
       * the script at `file` and resolves once it is loaded.
       */
      executeScript(details) {
        // A script's value comes as [value]; a loaded file answers [].
        return inject(details, 'injectScriptCode', 'injectScriptFile').then(
          (answer) => answer[0],
          (error) => {
            // The script ran, but its value has no JSON form to travel in.
            if (!(error instanceof PalladError) || error.record != null) throw error;
            throw new PalladError("The script's value cannot be sent as JSON", error.record, error.resultStatus);
          },
        );
      }

      /** Adds the CSS `code`, or the style sheet at `file`, to the browser's page. */
      insertCSS(details) {
        return inject(details, 'injectStyleCode', 'injectStyleFile').then(() => undefined);
      }

      /** Loads `url` after a "beforeload" event held it back. */
      loadAfterBeforeload(url) {
        service.send('loadAfterBeforeload', [url]);
      }
    }

    // Refused on the page, like every failure of these calls, as a rejection.
    function inject(details, codeAction, fileAction) {
      const { code, file } = details ?? {};
      const isCode = typeof code === 'string';
      if (isCode === (typeof file === 'string')) {
        return Promise.reject(new TypeError('Give either a code or a file text'));
      }
      return isCode ? service.call(codeAction, [code]) : service.call(fileAction, [file]);
    }

    /**
     * Opens `url`: '_blank' (or any other target but these two) in the in-app
     * browser, '_self' in the app's own web view, '_system' in the desktop's
     * browser. `options` is the option text as the plugin reads it, or an object
     * whose values are texts, numbers or booleans (sent as "yes" and "no").
     */
    function open(url, target = '_blank', options = {}) {
      return new Browser([url, target, serializeOptions(options)]);
    }

    return {
      service,
      open,
    };
  })();

  // src/systemBrowser.js
  loaded.systemBrowser = (function () {
    // A page in the system's own browser view over the app, which the user
    // closes with its Done button; the page cannot reach into it.

    const { Service } = loaded.bridge;

    /** The system-browser plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('SafariViewController');

    /** Whether the desktop has such a view. */
    function isAvailable() {
      return service.call('isAvailable', []);
    }

    /**
     * Shows `options.url`; resolves once the view opened and rejects when the
     * plugin refused the options. `onEvent` gets 'opened', 'loaded' and, when
     * the user pressed Done, 'closed'.
     */
    function show(options, onEvent) {
      return new Promise((resolve, reject) => {
        service.subscribe(
          'show',
          [options],
          ({ event }) => {
            if (event === 'opened') resolve();
            if (onEvent) onEvent(event);
          },
          reject,
        );
      });
    }

    /** Closes the view; no 'closed' event follows. */
    function hide() {
      return service.call('hide', []);
    }

    return {
      service,
      isAvailable,
      show,
      hide,
    };
  })();

  // src/keyboard.js
  loaded.keyboard = (function () {
    // The keyboard: whether it shows, listeners for it showing and hiding, and
    // the page's scroll held still. On the desktop it "shows", 0 high, while an
    // editable element of the page has the focus in the active window.
    //
    // The native side reports by scripts that set `pallad.plugins.Keyboard.isVisible`
    // and fire window events. A module namespace cannot be written to, so that
    // state is a plain object on the bridge, shared with every copy of this
    // module that runs on the same bridge.

    const { Service } = loaded.bridge;

    /** The keyboard plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('Keyboard');

    /** The state native scripts keep, also at `pallad.plugins.Keyboard`. */
    const Keyboard = window.pallad.plugins.Keyboard || (window.pallad.plugins.Keyboard = { isVisible: false });

    function listen(type, handler) {
      window.addEventListener(type, handler);
      return () => {
        window.removeEventListener(type, handler);
      };
    }

    /** Calls `listener` with the keyboard's height each time it shows; returns a function that stops it. */
    function onShow(listener) {
      return listen('native.keyboardshow', (event) => listener(event.keyboardHeight));
    }

    /** Calls `listener` each time the keyboard hides; returns a function that stops it. */
    function onHide(listener) {
      return listen('native.keyboardhide', () => listener());
    }

    /** Whether the keyboard shows, as the native side last said. */
    function isVisible() {
      return Keyboard.isVisible;
    }

    /** Hides the bar of buttons above the keyboard (true, the start) or shows it; the desktop only records it. */
    function hideAccessoryBar(hide) {
      service.send('hideKeyboardAccessoryBar', [Boolean(hide)]);
    }

    /** True holds the page's scroll where it stands; false lets it scroll again. */
    function disableScroll(disable) {
      service.send('disableScroll', [Boolean(disable)]);
    }

    /** Takes the focus from the focused element, which hides the keyboard. */
    function close() {
      service.send('close');
    }

    /** Asks for the keyboard; the desktop cannot show it on its own and only logs the request. */
    function show() {
      service.send('show');
    }

    return {
      service,
      Keyboard,
      onShow,
      onHide,
      isVisible,
      hideAccessoryBar,
      disableScroll,
      close,
      show,
    };
  })();

  // src/localServer.js
  loaded.localServer = (function () {
    // The local-server engine's served folder, for apps that install newer
    // copies of their web files: which folder the app's origin serves, a switch
    // to another one, and keeping that choice for the next start. Works when
    // config.xml chooses the engine (preference "PalladWebViewEngine" set to
    // PLDWKWebViewEngine) and maps this service's feature name to that class.

    const { Service } = loaded.bridge;

    /** The local-server engine; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('LocalServer');

    /** The origin the app is served from ("vorel://localhost"); undefined under another engine. */
    function origin() {
      return typeof window.WEBVIEW_SERVER_URL === 'string' ? window.WEBVIEW_SERVER_URL : undefined;
    }

    /** The folder the origin serves now. */
    function getServerBasePath() {
      return service.call('getServerBasePath', []);
    }

    /** Serves the folder `path` from now on and loads the app's origin again; nothing answers. */
    function setServerBasePath(path) {
      if (typeof path !== 'string' || path === '') throw new TypeError('setServerBasePath needs a folder path');
      service.send('setServerBasePath', [path]);
    }

    /** Serves the folder served now at the next start too, until the app is updated; nothing answers. */
    function persistServerBasePath() {
      service.send('persistServerBasePath', []);
    }

    /** The address a local file (a file URL or an absolute path) loads from; other addresses unchanged. */
    function convertFileSrc(url) {
      const vorel = window.Vorel;
      return vorel && typeof vorel.convertFileSrc === 'function' ? vorel.convertFileSrc(url) : url;
    }

    return {
      service,
      origin,
      getServerBasePath,
      setServerBasePath,
      persistServerBasePath,
      convertFileSrc,
    };
  })();

  // src/camera.js
  loaded.camera = (function () {
    // Pictures and videos from the camera or the photo library, answered as a
    // file URL in the app's temporary folder or as a data URL.

    const { Service } = loaded.bridge;

    /** The camera plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('Camera');

    const DestinationType = Object.freeze({ DATA_URL: 0, FILE_URI: 1, NATIVE_URI: 2 });
    const EncodingType = Object.freeze({ JPEG: 0, PNG: 1 });
    const MediaType = Object.freeze({ PICTURE: 0, VIDEO: 1, ALLMEDIA: 2 });
    const PictureSourceType = Object.freeze({ PHOTOLIBRARY: 0, CAMERA: 1, SAVEDPHOTOALBUM: 2 });
    const Direction = Object.freeze({ BACK: 0, FRONT: 1 });

    function numberOr(value, fallback, name) {
      if (value === undefined || value === null) return fallback;
      if (typeof value !== 'number' || !Number.isFinite(value)) throw new TypeError(name + ' must be a finite number');
      return value;
    }

    // The plugin's twelve arguments, in their order.
    function pictureArguments(options) {
      if (options === null || typeof options !== 'object') throw new TypeError('getPicture needs an options object');
      const size = (name) => numberOr(options[name], null, name);
      const width = size('targetWidth');
      const height = size('targetHeight');
      return [
        numberOr(options.quality, 50, 'quality'),
        numberOr(options.destinationType, DestinationType.FILE_URI, 'destinationType'),
        numberOr(options.sourceType, PictureSourceType.CAMERA, 'sourceType'),
        width,
        height,
        numberOr(options.encodingType, EncodingType.JPEG, 'encodingType'),
        numberOr(options.mediaType, MediaType.PICTURE, 'mediaType'),
        Boolean(options.allowEdit),
        Boolean(options.correctOrientation),
        Boolean(options.saveToPhotoAlbum),
        options.popoverOptions && typeof options.popoverOptions === 'object' ? options.popoverOptions : null,
        numberOr(options.cameraDirection, Direction.BACK, 'cameraDirection'),
      ];
    }

    /**
     * Takes a picture or picks one (or a video) as `options` say; resolves with
     * its file URL or data URL. Options that are not numbers where numbers
     * belong are refused before anything is sent.
     */
    function getPicture(options = {}) {
      let args;
      try {
        args = pictureArguments(options);
      } catch (error) {
        return Promise.reject(error);
      }
      return service.call('takePicture', args);
    }

    /** Deletes the pictures and videos the plugin left in the temporary folder. */
    function cleanup() {
      return service.call('cleanup', []);
    }

    return {
      service,
      DestinationType,
      EncodingType,
      MediaType,
      PictureSourceType,
      Direction,
      getPicture,
      cleanup,
    };
  })();

  // src/googleSignIn.js
  loaded.googleSignIn = (function () {
    // Signing in with a Google account: the plugin opens the user's browser at
    // the provider and answers the account once the user came back.

    const { PalladError, Service } = loaded.bridge;

    // What the plugin answers when the user gave up, or a newer sign-in took over.
    const CANCELED = 'The user canceled the sign-in flow.';

    /** A failed sign-in; the message is the plugin's text. */
    class GoogleSignInError extends PalladError {
      constructor(record, resultStatus) {
        super(typeof record === 'string' && record ? record : 'Google sign-in failed', record, resultStatus);
      }

      /** Whether the user canceled, or a newer sign-in replaced this one. */
      get isCanceled() {
        return this.record === CANCELED;
      }
    }

    /** The Google sign-in plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('GooglePlus', (record, resultStatus) => new GoogleSignInError(record, resultStatus));

    // The plugin reads one options object; anything else is refused here.
    function signIn(action, options) {
      const sent = options ?? {};
      if (typeof sent !== 'object' || Array.isArray(sent)) {
        return Promise.reject(new TypeError(action + ' needs an options object'));
      }
      return service.call(action, [sent]);
    }

    /** Whether the app can sign in with Google. */
    function isAvailable() {
      return service.call('isAvailable', []);
    }

    /** Lets the user sign in in the browser; resolves with the account. */
    function login(options) {
      return signIn('login', options);
    }

    /** Restores the previous sign-in without asking the user; resolves with the account. */
    function trySilentLogin(options) {
      return signIn('trySilentLogin', options);
    }

    /** Forgets the signed-in account on this machine. */
    function logout() {
      return service.call('logout', []);
    }

    /** Forgets the account and revokes the app's access to it at the provider. */
    function disconnect() {
      return service.call('disconnect', []);
    }

    return {
      GoogleSignInError,
      service,
      isAvailable,
      login,
      trySilentLogin,
      logout,
      disconnect,
    };
  })();

  // src/appleSignIn.js
  loaded.appleSignIn = (function () {
    // Signing in with an Apple ID: the plugin opens the user's browser at the
    // provider and answers the user's identity once the user came back.

    const { PalladError, Service } = loaded.bridge;

    /** What a sign-in may ask the user to share. */
    const Scope = Object.freeze({ FullName: 0, Email: 1 });

    // The code of a sign-in that the user ended.
    const CANCELED_CODE = '1001';

    /**
     * A failed sign-in: `error` is "PLUGIN_ERROR" when sign-in is not available
     * and "ASAUTHORIZATION_ERROR" otherwise, with the failure's `code` and texts.
     */
    class AppleSignInError extends PalladError {
      constructor(record, resultStatus) {
        // A plugin action that failed outright answers a text instead of a record.
        const fields =
          record !== null && typeof record === 'object'
            ? record
            : { error: 'ASAUTHORIZATION_ERROR', code: '', localizedDescription: String(record ?? '') };
        super(fields.localizedDescription || fields.error || 'Sign in with Apple failed', record, resultStatus);
        this.error = fields.error;
        this.code = fields.code ?? '';
        this.localizedDescription = fields.localizedDescription ?? '';
        this.localizedFailureReason = fields.localizedFailureReason ?? '';
      }

      /** Whether the user ended the sign-in. */
      get isCanceled() {
        return this.code === CANCELED_CODE;
      }
    }

    /** The Sign in with Apple plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('SignInWithApple', (record, resultStatus) => new AppleSignInError(record, resultStatus));

    // The plugin reads one options object and drops scopes it does not know;
    // what is not even of the right type is refused here.
    function signinOptions(options) {
      const sent = options ?? {};
      if (typeof sent !== 'object' || Array.isArray(sent)) throw new TypeError('signin needs an options object');
      const scopes = sent.requestedScopes;
      if (scopes !== undefined && !(Array.isArray(scopes) && scopes.every(Number.isFinite))) {
        throw new TypeError('requestedScopes must be a list of Scope numbers');
      }
      return sent;
    }

    /**
     * Lets the user sign in in the browser, sharing what `requestedScopes`
     * asks for; resolves with the user's identity.
     */
    function signin(options) {
      let sent;
      try {
        sent = signinOptions(options);
      } catch (error) {
        return Promise.reject(error);
      }
      return service.call('signin', [sent]);
    }

    return {
      Scope,
      AppleSignInError,
      service,
      signin,
    };
  })();

  // src/push.js
  loaded.push = (function () {
    // Push notifications: the ones that arrive while the app is in front (the
    // page decides whether they show), the ones the user opens, changes of
    // permission and subscriptions, and the user's data, consent, in-app
    // messages, outcomes, location sharing and live activities at the service.
    //
    // The plugin answers nothing before `init`, so what asks before it waits
    // for it here. For each handler and observer it keeps one callback, which a
    // new call replaces, so the module runs one subscription per kind for all
    // its listeners.

    const { PalladError, Service } = loaded.bridge;

    // What the plugin answers while the user's consent is missing.
    const CONSENT_MISSING = 'The user has not provided privacy consent.';

    // The plugin's records carry their text under "error", a posted
    // notification's failure under "errors".
    function failureText(record, action) {
      if (typeof record === 'string' && record) return record;
      const text = Array.isArray(record?.errors) ? record.errors[0] : record?.error;
      return typeof text === 'string' && text ? text : `push ${action ?? 'action'} failed`;
    }

    /** A failed action; `record` is the plugin's dictionary, e.g. { error: '...' }. */
    class PushError extends PalladError {
      constructor(record, resultStatus, action) {
        super(failureText(record, action), record, resultStatus);
      }

      /** Whether the action was refused because the user has not consented yet. */
      get isConsentMissing() {
        return this.record?.error === CONSENT_MISSING;
      }
    }

    /** The push plugin; set `service.name` if config.xml calls it otherwise. */
    const service = new Service('OneSignalPush', (record, resultStatus, action) => new PushError(record, resultStatus, action));

    // Arguments the plugin would drop without a word are refused here.
    function need(valid, message) {
      if (!valid) throw new TypeError(message);
    }

    const isDictionary = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
    const isKeyList = (value) => Array.isArray(value) && value.every((key) => typeof key === 'string');

    function sendFlag(action, flag) {
      need(typeof flag === 'boolean', `${action} takes true or false`);
      service.send(action, [flag]);
    }

    // Calls that answer, made before init(), go out once it ran.
    let initialized = false;
    const beforeInit = [];

    function ask(action, args = []) {
      if (initialized) return service.call(action, args);
      return new Promise((resolve) => beforeInit.push(() => resolve(service.call(action, args))));
    }

    const valueOf = (answer) => answer.value;

    const toEveryone = (message, listeners) => {
      for (const listener of [...listeners]) listener(message);
    };

    // The subscription to `action`, opened with the first listener after
    // `opening` ran. A failed one is given up, and the next listener opens another.
    function channel(action, deliver = toEveryone, opening = () => {}) {
      const listeners = new Set();
      let stop = null;
      return (listener) => {
        if (!stop) {
          opening();
          stop = service.subscribe(
            action,
            [],
            (message) => deliver(message, listeners),
            () => {
              stop();
              stop = null;
            },
          );
        }
        listeners.add(listener);
        return () => {
          listeners.delete(listener);
        };
      };
    }

    /**
     * Starts the plugin with the app's id at the service; from now on the
     * plugin answers. Register the handlers before, so that a notification
     * that opened the app reaches the page.
     */
    function init(appId) {
      need(appId === undefined || typeof appId === 'string', 'init takes the app id as a text');
      service.send('init', appId === undefined ? [] : [appId]);
      initialized = true;
      for (const send of beforeInit.splice(0)) send();
    }

    // Notifications and their events.

    /** Shows (true) or drops (false) the foreground notification with this id. */
    function completeNotification(notificationId, display) {
      need(typeof notificationId === 'string', 'completeNotification needs the notification id');
      need(typeof display === 'boolean', 'completeNotification takes true (show it) or false');
      service.send('completeNotification', [notificationId, display]);
    }

    function foregroundEvent(notification) {
      let decided = false;
      return {
        notification,
        complete(display) {
          need(typeof display === 'boolean', 'complete takes true (show it) or false');
          if (decided) return;
          decided = true;
          service.send('completeNotification', [notification.notificationId, display]);
        },
      };
    }

    /**
     * Calls `listener` with each notification that arrives while the app is in
     * front; `event.complete(display)` shows or drops it (the first decision
     * counts), and one left undecided shows after 25 s. Returns a function that
     * stops it.
     */
    const onNotificationWillShowInForeground = channel('setNotificationWillShowInForegroundHandler', (notification, listeners) => {
      const event = foregroundEvent(notification);
      // Nobody listens any more to decide, so it shows now rather than at the plugin's deadline.
      if (listeners.size === 0) event.complete(true);
      toEveryone(event, listeners);
    });

    /** Calls `listener` with each notification the user opens; returns a function that stops it. */
    const onNotificationOpened = channel('setNotificationOpenedHandler');

    /** Calls `listener` with each change of the notification permission; returns a function that stops it. */
    const onPermissionChange = channel('addPermissionObserver');

    /** Calls `listener` with each change of the push subscription; returns a function that stops it. */
    const onSubscriptionChange = channel('addSubscriptionObserver');

    /** Calls `listener` with each change of the e-mail subscription; returns a function that stops it. */
    const onEmailSubscriptionChange = channel('addEmailSubscriptionObserver');

    /** Calls `listener` with each change of the SMS subscription; returns a function that stops it. */
    const onSMSSubscriptionChange = channel('addSMSSubscriptionObserver');

    /** Asks the user to allow notifications; resolves whether they are allowed. */
    function promptForPushNotificationsWithUserResponse(fallbackToSettings = false) {
      return ask('promptForPushNotificationsWithUserResponse', [Boolean(fallbackToSettings)]);
    }

    /** Asks for quiet notifications without prompting; resolves whether they are allowed. */
    function registerForProvisionalAuthorization() {
      // The plugin answers { accepted: 'true' } or { accepted: 'false' }.
      return ask('registerForProvisionalAuthorization').then((answer) => answer.accepted === 'true');
    }

    /** Stops (true) or resumes (false) push notifications on this device. */
    function disablePush(disabled) {
      sendFlag('disablePush', disabled);
    }

    /** The device's state at the service: permission, subscriptions, ids, tags, ... */
    function getDeviceState() {
      return ask('getDeviceState');
    }

    /** Sets the plugin's log level and on-screen log level (integers). */
    function setLogLevel(logLevel, visualLevel) {
      need(Number.isInteger(logLevel) && Number.isInteger(visualLevel), 'setLogLevel takes two integer levels');
      service.send('setLogLevel', [logLevel, visualLevel]);
    }

    /** Tells the plugin whether the app has its own view of notification settings. */
    function setProvidesNotificationSettingsView(provides) {
      sendFlag('setProvidesNotificationSettingsView', provides);
    }

    // The user's data.

    /** Sets the user's language ("en", "pt-BR", ...). */
    function setLanguage(language) {
      return ask('setLanguage', [language]);
    }

    /** The user's tags. */
    function getTags() {
      return ask('getTags');
    }

    /** Sets tags; a tag set to "" or null is deleted. */
    function sendTags(tags) {
      need(isDictionary(tags), 'sendTags takes an object of tags');
      service.send('sendTags', [tags]);
    }

    /** Deletes the tags with these keys. */
    function deleteTags(keys) {
      need(isKeyList(keys), 'deleteTags takes a list of key texts');
      // The plugin reads its whole argument list as the keys.
      service.send('deleteTags', keys);
    }

    /** Sets the user's e-mail address, with the hash your server made of it. */
    function setEmail(email, authHash) {
      return ask('setEmail', [email, authHash]);
    }

    /** Sets the user's e-mail address without a hash. */
    function setUnauthenticatedEmail(email) {
      return ask('setUnauthenticatedEmail', [email]);
    }

    /** Removes the user's e-mail address. */
    function logoutEmail() {
      return ask('logoutEmail');
    }

    /** Sets the user's SMS number, with the hash your server made of it; resolves with the service's answer. */
    function setSMSNumber(smsNumber, authHash) {
      return ask('setSMSNumber', [smsNumber, authHash]);
    }

    /** Sets the user's SMS number without a hash; resolves with the service's answer. */
    function setUnauthenticatedSMSNumber(smsNumber) {
      return ask('setUnauthenticatedSMSNumber', [smsNumber]);
    }

    /** Removes the user's SMS number; resolves with the service's answer. */
    function logoutSMSNumber() {
      return ask('logoutSMSNumber');
    }

    /** Sets your id for the user, with its hash when you give one; resolves with the service's answer. */
    function setExternalUserId(externalId, authHash) {
      return ask('setExternalUserId', authHash === undefined ? [externalId] : [externalId, authHash]);
    }

    /** Removes your id for the user; resolves with the service's answer. */
    function removeExternalUserId() {
      return ask('removeExternalUserId');
    }

    /** Sends a notification through the service; resolves with its answer. */
    function postNotification(notification) {
      return ask('postNotification', [notification]);
    }

    // Consent.

    /** Whether the user's consent is given, or not needed. */
    function userProvidedPrivacyConsent() {
      return ask('userProvidedPrivacyConsent');
    }

    /** Whether the user's consent is needed and not given yet. */
    function requiresUserPrivacyConsent() {
      return ask('requiresUserPrivacyConsent').then(valueOf);
    }

    /** Whether the user must consent before anything of theirs reaches the service. */
    function setRequiresUserPrivacyConsent(required) {
      sendFlag('setRequiresUserPrivacyConsent', required);
    }

    /** Gives (true) or withdraws (false) the user's consent. */
    function provideUserConsent(granted) {
      sendFlag('provideUserConsent', granted);
    }

    // In-app messages.

    /** Calls `listener` with each click in an in-app message; returns a function that stops it. */
    const onInAppMessageClick = channel('setInAppMessageClickHandler');

    // The plugin reports the four events below only once it handles them;
    // handling them again changes nothing.
    const lifecycleChannel = (action) =>
      channel(action, toEveryone, () => service.send('setInAppMessageLifecycleHandler', []));

    /** Calls `listener` with each in-app message about to show; returns a function that stops it. */
    const onWillDisplayInAppMessage = lifecycleChannel('setOnWillDisplayInAppMessageHandler');

    /** Calls `listener` with each in-app message that showed; returns a function that stops it. */
    const onDidDisplayInAppMessage = lifecycleChannel('setOnDidDisplayInAppMessageHandler');

    /** Calls `listener` with each in-app message about to close; returns a function that stops it. */
    const onWillDismissInAppMessage = lifecycleChannel('setOnWillDismissInAppMessageHandler');

    /** Calls `listener` with each in-app message that closed; returns a function that stops it. */
    const onDidDismissInAppMessage = lifecycleChannel('setOnDidDismissInAppMessageHandler');

    /** Sets in-app message triggers, key to value. */
    function addTriggers(triggers) {
      need(isDictionary(triggers), 'addTriggers takes an object of triggers');
      service.send('addTriggers', [triggers]);
    }

    /** Removes the triggers with these keys. */
    function removeTriggersForKeys(keys) {
      need(isKeyList(keys), 'removeTriggersForKeys takes a list of key texts');
      service.send('removeTriggersForKeys', [keys]);
    }

    /** The value of a trigger; null when there is none. */
    function getTriggerValueForKey(key) {
      // Refused as a rejection, like the call's other failures.
      if (typeof key !== 'string') return Promise.reject(new TypeError('getTriggerValueForKey needs a key text'));
      return ask('getTriggerValueForKey', [key]).then(valueOf);
    }

    /** Holds back (true) or lets through (false) in-app messages. */
    function pauseInAppMessages(paused) {
      sendFlag('pauseInAppMessages', paused);
    }

    /** Whether the launch URLs of notifications open inside the app. */
    function setLaunchURLsInApp(inApp) {
      sendFlag('setLaunchURLsInApp', inApp);
    }

    // Outcomes, location, live activities.

    /** Counts an outcome; resolves with the outcome event. */
    function sendOutcome(name) {
      return ask('sendOutcome', [name]);
    }

    /** Counts an outcome once per notification; resolves with the outcome event. */
    function sendUniqueOutcome(name) {
      return ask('sendUniqueOutcome', [name]);
    }

    /** Counts an outcome with a value; resolves with the outcome event. */
    function sendOutcomeWithValue(name, value) {
      return ask('sendOutcomeWithValue', [name, value]);
    }

    /** Asks the user to share the location. */
    function promptLocation() {
      service.send('promptLocation', []);
    }

    /** Allows (true) or forbids (false) sharing the location with the service. */
    function setLocationShared(shared) {
      sendFlag('setLocationShared', shared);
    }

    /** Whether the location is shared with the service. */
    function isLocationShared() {
      return ask('isLocationShared').then(valueOf);
    }

    /** Joins a live activity with its push token; resolves with the service's answer. */
    function enterLiveActivity(activityId, token) {
      return ask('enterLiveActivity', [activityId, token]);
    }

    /** Leaves a live activity; resolves with the service's answer. */
    function exitLiveActivity(activityId) {
      return ask('exitLiveActivity', [activityId]);
    }

    // Actions the plugin has nothing to do for on the desktop; they are sent
    // all the same, for pages written for other platforms.

    /** Clears the notifications the app has shown (nothing to do here). */
    function clearNotifications() {
      service.send('clearOneSignalNotifications', []);
    }

    /** Whether to unsubscribe while notifications are turned off (nothing to do here). */
    function unsubscribeWhenNotificationsAreDisabled(unsubscribe) {
      service.send('unsubscribeWhenNotificationsAreDisabled', [Boolean(unsubscribe)]);
    }

    /** Removes one shown notification (nothing to do here). */
    function removeNotification(notificationId) {
      service.send('removeNotification', [notificationId]);
    }

    /** Removes a group of shown notifications (nothing to do here). */
    function removeGroupedNotifications(groupId) {
      service.send('removeGroupedNotifications', [groupId]);
    }

    return {
      PushError,
      service,
      init,
      completeNotification,
      onNotificationWillShowInForeground,
      onNotificationOpened,
      onPermissionChange,
      onSubscriptionChange,
      onEmailSubscriptionChange,
      onSMSSubscriptionChange,
      promptForPushNotificationsWithUserResponse,
      registerForProvisionalAuthorization,
      disablePush,
      getDeviceState,
      setLogLevel,
      setProvidesNotificationSettingsView,
      setLanguage,
      getTags,
      sendTags,
      deleteTags,
      setEmail,
      setUnauthenticatedEmail,
      logoutEmail,
      setSMSNumber,
      setUnauthenticatedSMSNumber,
      logoutSMSNumber,
      setExternalUserId,
      removeExternalUserId,
      postNotification,
      userProvidedPrivacyConsent,
      requiresUserPrivacyConsent,
      setRequiresUserPrivacyConsent,
      provideUserConsent,
      onInAppMessageClick,
      onWillDisplayInAppMessage,
      onDidDisplayInAppMessage,
      onWillDismissInAppMessage,
      onDidDismissInAppMessage,
      addTriggers,
      removeTriggersForKeys,
      getTriggerValueForKey,
      pauseInAppMessages,
      setLaunchURLsInApp,
      sendOutcome,
      sendUniqueOutcome,
      sendOutcomeWithValue,
      promptLocation,
      setLocationShared,
      isLocationShared,
      enterLiveActivity,
      exitLiveActivity,
      clearNotifications,
      unsubscribeWhenNotificationsAreDisabled,
      removeNotification,
      removeGroupedNotifications,
    };
  })();

  for (const name of Object.keys(loaded)) {
    loaded.bridge.provide('pallad/' + name, loaded[name]);
    if (name !== 'bridge') window.pallad.plugins[name] = loaded[name];
  }
})();

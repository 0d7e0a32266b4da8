// A browser inside the app, over the page: its events, scripts and styles
// put into its page, and its window.
//
// The native side has one browser and sends its events on the callback of
// the newest `open`, so a Browser hears events until a newer open is
// accepted; from then on the newest one does.

import { PalladError, Service } from './bridge.js';

/** The in-app browser plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('InAppBrowser');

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
export function open(url, target = '_blank', options = {}) {
  return new Browser([url, target, serializeOptions(options)]);
}

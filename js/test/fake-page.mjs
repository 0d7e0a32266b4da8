// A page as the bridge sees it, in Node: `window` is the global object, with
// a document, the "pallad" message handler and a stand-in for the native
// side that records each command and may answer it.

import { readFileSync } from 'node:fs';
import vm from 'node:vm';

class Events {
  #listeners = new Map();

  addEventListener(type, listener) {
    if (!this.#listeners.has(type)) this.#listeners.set(type, new Set());
    this.#listeners.get(type).add(listener);
  }

  removeEventListener(type, listener) {
    this.#listeners.get(type)?.delete(listener);
  }

  dispatchEvent(event) {
    for (const listener of [...(this.#listeners.get(event.type) ?? [])]) listener.call(this, event);
    return true;
  }
}

class FakeDocument extends Events {
  constructor(readyState) {
    super();
    this.readyState = readyState;
  }

  createEvent() {
    return {
      type: '',
      initEvent(type) {
        this.type = type;
      },
    };
  }

  finishLoading() {
    this.readyState = 'interactive';
    this.dispatchEvent({ type: 'DOMContentLoaded' });
  }
}

/**
 * Makes a fresh page. `page.native(command)` may return [status, message,
 * keepCallback] to answer a command a moment after it is posted.
 */
export function createPage({ readyState = 'complete' } = {}) {
  delete globalThis.pallad;
  delete globalThis.handleOpenURL;
  const windowEvents = new Events();
  const page = {
    document: new FakeDocument(readyState),
    posted: [],
    // What the page announced it understands, as posted.
    features: [],
    commands: [],
    native: () => undefined,
    /** Answers `command` as the native side does, through exec.nativeCallback. */
    answer(command, status, message, keepCallback = false) {
      globalThis.pallad.require('pallad/exec').nativeCallback(command[0], status, message, keepCallback ? 1 : 0);
    },
    lastCommand() {
      return page.commands.at(-1);
    },
    /** Runs a script as the native side evaluates it in the page. */
    evaluate(script) {
      vm.runInThisContext(script);
    },
  };
  Object.assign(globalThis, {
    window: globalThis,
    document: page.document,
    addEventListener: windowEvents.addEventListener.bind(windowEvents),
    removeEventListener: windowEvents.removeEventListener.bind(windowEvents),
    dispatchEvent: windowEvents.dispatchEvent.bind(windowEvents),
    webkit: {
      messageHandlers: {
        palladFeatures: {
          postMessage(body) {
            page.features.push(body);
          },
        },
        pallad: {
          postMessage(body) {
            page.posted.push(body);
            const command = JSON.parse(body);
            page.commands.push(command);
            const reply = page.native(command);
            if (reply) queueMicrotask(() => page.answer(command, ...reply));
          },
        },
      },
    },
  });
  return page;
}

/** Runs the bundled pallad.js in the current page. */
export function loadBundle() {
  vm.runInThisContext(readFileSync(new URL('../pallad.js', import.meta.url), 'utf8'), { filename: 'pallad.js' });
}

/** The bytes of a buffer, for comparing. */
export function bytesOf(buffer) {
  return [...new Uint8Array(buffer)];
}

// The strip at the top of the app's window: its visibility, content style,
// colour and whether the page runs under it, and taps on it.
//
// The native side sends taps and visibility on the one channel that `_ready`
// opens (a new `_ready` replaces it), so the module runs a single
// subscription for all its listeners, started on first use.

import { Service } from './bridge.js';

/** The status-bar plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('StatusBar');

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
export function onTap(listener) {
  return listen(tapListeners, listener);
}

/** Calls `listener` with true or false when the strip shows or hides; returns a function that stops it. */
export function onVisibilityChange(listener) {
  return listen(visibilityListeners, listener);
}

/** Whether the strip is showing, as last reported or asked for. */
export function isVisible() {
  subscribe();
  return visible;
}

/** True: the page runs under a see-through strip; false: it starts below the coloured strip. */
export function overlaysWebView(overlays) {
  send('overlaysWebView', [Boolean(overlays)]);
}

/** Dark text on the strip. */
export function styleDefault() {
  send('styleDefault');
}

/** Light text on the strip. */
export function styleLightContent() {
  send('styleLightContent');
}

/** Paints the strip with a "#RRGGBB" colour; other texts are ignored (and logged natively). */
export function backgroundColorByHexString(text) {
  send('backgroundColorByHexString', [text]);
}

/** Paints the strip with a named colour: black, darkGray, lightGray, white, gray, red, green, blue, cyan, yellow, magenta, orange, purple, brown or clear. */
export function backgroundColorByName(name) {
  send('backgroundColorByName', [name]);
}

/** Hides the strip. */
export function hide() {
  visible = false;
  send('hide');
}

/** Shows the strip. */
export function show() {
  visible = true;
  send('show');
}

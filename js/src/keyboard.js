// The keyboard: whether it shows, listeners for it showing and hiding, and
// the page's scroll held still. On the desktop it "shows", 0 high, while an
// editable element of the page has the focus in the active window.
//
// The native side reports by scripts that set `pallad.plugins.Keyboard.isVisible`
// and fire window events. A module namespace cannot be written to, so that
// state is a plain object on the bridge, shared with every copy of this
// module that runs on the same bridge.

import { Service } from './bridge.js';

/** The keyboard plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('Keyboard');

/** The state native scripts keep, also at `pallad.plugins.Keyboard`. */
export const Keyboard = window.pallad.plugins.Keyboard || (window.pallad.plugins.Keyboard = { isVisible: false });

function listen(type, handler) {
  window.addEventListener(type, handler);
  return () => {
    window.removeEventListener(type, handler);
  };
}

/** Calls `listener` with the keyboard's height each time it shows; returns a function that stops it. */
export function onShow(listener) {
  return listen('native.keyboardshow', (event) => listener(event.keyboardHeight));
}

/** Calls `listener` each time the keyboard hides; returns a function that stops it. */
export function onHide(listener) {
  return listen('native.keyboardhide', () => listener());
}

/** Whether the keyboard shows, as the native side last said. */
export function isVisible() {
  return Keyboard.isVisible;
}

/** Hides the bar of buttons above the keyboard (true, the start) or shows it; the desktop only records it. */
export function hideAccessoryBar(hide) {
  service.send('hideKeyboardAccessoryBar', [Boolean(hide)]);
}

/** True holds the page's scroll where it stands; false lets it scroll again. */
export function disableScroll(disable) {
  service.send('disableScroll', [Boolean(disable)]);
}

/** Takes the focus from the focused element, which hides the keyboard. */
export function close() {
  service.send('close');
}

/** Asks for the keyboard; the desktop cannot show it on its own and only logs the request. */
export function show() {
  service.send('show');
}

import type { Service } from './bridge.js';

/** The keyboard plugin ("Keyboard" by default). */
export const service: Service;

/** The state native scripts keep, also at `pallad.plugins.Keyboard`. */
export const Keyboard: { isVisible: boolean };

/** Calls `listener` with the keyboard's height each time it shows; returns a function that stops it. */
export function onShow(listener: (height: number) => void): () => void;

/** Calls `listener` each time the keyboard hides; returns a function that stops it. */
export function onHide(listener: () => void): () => void;

/** Whether the keyboard shows, as the native side last said. */
export function isVisible(): boolean;

/** Hides the bar of buttons above the keyboard (true, the start) or shows it; the desktop only records it. */
export function hideAccessoryBar(hide: boolean): void;

/** True holds the page's scroll where it stands; false lets it scroll again. */
export function disableScroll(disable: boolean): void;

/** Takes the focus from the focused element, which hides the keyboard. */
export function close(): void;

/** Asks for the keyboard; the desktop cannot show it on its own and only logs the request. */
export function show(): void;

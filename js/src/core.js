// The application's life as the page sees it: readiness, the lifecycle
// events the native side fires, and the URLs the app is asked to open.

import './bridge.js';

/** Resolves once the bridge is ready ("deviceready"). */
export const ready = new Promise((resolve) => {
  document.addEventListener('deviceready', () => resolve());
});

/** Calls `listener` with each "pause", "resume", "resign" or "active" event; returns a function that stops it. */
export function on(event, listener) {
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
export function onOpenURL(listener) {
  openURLListeners.add(listener);
  for (const url of waitingURLs.splice(0)) listener(url);
  return () => {
    openURLListeners.delete(listener);
  };
}

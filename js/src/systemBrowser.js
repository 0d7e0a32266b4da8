// A page in the system's own browser view over the app, which the user
// closes with its Done button; the page cannot reach into it.

import { Service } from './bridge.js';

/** The system-browser plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('SafariViewController');

/** Whether the desktop has such a view. */
export function isAvailable() {
  return service.call('isAvailable', []);
}

/**
 * Shows `options.url`; resolves once the view opened and rejects when the
 * plugin refused the options. `onEvent` gets 'opened', 'loaded' and, when
 * the user pressed Done, 'closed'.
 */
export function show(options, onEvent) {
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
export function hide() {
  return service.call('hide', []);
}

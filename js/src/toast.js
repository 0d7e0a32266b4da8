// A short message over the page: shown for a while, tapped or hidden early.

import { Service } from './bridge.js';

/** The toast plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('Toast');

/**
 * Shows a toast; a newer toast replaces it. Resolves with the record that
 * closes it: { event: 'touch' } when tapped, { event: 'hide' } when its time
 * ran out, hide() was called or a newer toast took its place; each with the
 * message and, when given, the data. `onShown` runs once it is on screen.
 */
export function show(options, onShown) {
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
export function hide() {
  return service.call('hide', []);
}

// The launch screen over the web view.

import { Service } from './bridge.js';

/** The launch-screen plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('LaunchScreen');

export function show() {
  service.send('show', []);
}

export function hide() {
  service.send('hide', []);
}

// The device the app runs on, as the native side describes it.

import { Service } from './bridge.js';

/** The device plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('Device');

/** Maker, model, system, framework version and the installation's id. */
export function info() {
  return service.call('getDeviceInfo', []);
}

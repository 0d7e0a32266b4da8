// A short vibration of the device.

import { Service } from './bridge.js';

/** The vibration plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('Vibration');

/** Vibrates the device once; the plugin does not answer. */
export function vibrate() {
  service.send('vibrate', []);
}

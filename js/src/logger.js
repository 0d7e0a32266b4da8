// Lines in the native log.

import { Service } from './bridge.js';

/** The logger plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('Console');

/** Writes `message` to the native log under `level`; anything but text is logged as its JSON. */
export function logLevel(level, message) {
  service.send('logLevel', [level, message]);
}

/** Writes `message` as it is, with no level in front. */
export const log = (message) => logLevel('LOG', message);
export const debug = (message) => logLevel('DEBUG', message);
export const info = (message) => logLevel('INFO', message);
export const warn = (message) => logLevel('WARN', message);
export const error = (message) => logLevel('ERROR', message);

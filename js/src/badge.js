// The number on the app's icon, and the badge settings the app keeps.

import { Service } from './bridge.js';

/** The badge plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('Badge');

// Reads and writes of the number run one after another: increase() reads,
// then writes, and any other change made meanwhile would be lost between the two.
let queue = Promise.resolve();

function inTurn(step) {
  const result = queue.then(step);
  queue = result.catch(() => {});
  return result;
}

// A value that is no number is refused on the page, before anything is
// sent; as a rejection, like every other failure of the module.
function refusal(value, what) {
  if (typeof value === 'number' && Number.isFinite(value)) return null;
  return Promise.reject(new TypeError(what + ' must be a finite number, not ' + String(value)));
}

function change(by, sign) {
  return (
    refusal(by, 'The amount') ||
    inTurn(async () => {
      const number = await service.call('get', []);
      return service.call('set', [number + sign * by]);
    })
  );
}

/** The number on the badge. */
export function get() {
  return inTurn(() => service.call('get', []));
}

/**
 * Shows `number` on the badge; resolves with the number the plugin set (it
 * keeps to 0 through 2147483647 and drops fractions).
 */
export function set(number) {
  return refusal(number, 'The badge number') || inTurn(() => service.call('set', [number]));
}

/** Takes the number off the badge; resolves with 0. */
export function clear() {
  return inTurn(() => service.call('clear', []));
}

/** Adds `by` to the number; resolves with the new number. */
export const increase = (by = 1) => change(by, 1);

/** Takes `by` off the number (down to 0); resolves with the new number. */
export const decrease = (by = 1) => change(by, -1);

/** Whether the desktop can show a badge. */
export function isSupported() {
  return service.call('check', []);
}

/** Asks for permission to show the badge; resolves whether it is granted. */
export function requestPermission() {
  return service.call('request', []);
}

/** The configuration saveConfig() stored last, or null when there is none. */
export function loadConfig() {
  return service.call('load', []).then((config) => config ?? null);
}

/** Stores a configuration (any JSON value) for loadConfig(). */
export function saveConfig(config) {
  service.send('save', [config]);
}

// The kind of network connection: what it is now, and when it changes.
//
// The native side holds one callback for getConnectionInfo and a new request
// replaces it, so the module runs a single subscription for all its users.

import { Service } from './bridge.js';

/** The connection plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('Connection');

const CELLULAR_TYPES = ['2g', '3g', '4g', 'cellular'];

/** Whether a connection type is one of a mobile network. */
export function isCellular(type) {
  return CELLULAR_TYPES.includes(type);
}

const listeners = new Set();
// The type() calls made before the subscription's first answer.
const waiting = [];
// Stops the running subscription; null when none runs.
let stopSubscription = null;
// The type the running subscription last reported; undefined before its first answer.
let current;
// The last type reported by any subscription, so that a failed one does not
// make its successor's first answer count as a change.
let lastSeen;

function subscribe() {
  if (stopSubscription) return;
  stopSubscription = service.subscribe('getConnectionInfo', [], report, fail);
}

function report(type) {
  const changed = lastSeen !== undefined && type !== lastSeen;
  current = lastSeen = type;
  for (const { resolve } of waiting.splice(0)) resolve(type);
  if (changed) for (const listener of [...listeners]) listener(type);
}

// The native callback may be gone after a failure, so the next use asks anew.
function fail(error) {
  stopSubscription();
  stopSubscription = null;
  current = undefined;
  for (const { reject } of waiting.splice(0)) reject(error);
}

/** The current connection type. */
export function type() {
  subscribe();
  if (current !== undefined) return Promise.resolve(current);
  return new Promise((resolve, reject) => waiting.push({ resolve, reject }));
}

/** Calls `listener` with the new type each time it changes; returns a function that stops it. */
export function onChange(listener) {
  subscribe();
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

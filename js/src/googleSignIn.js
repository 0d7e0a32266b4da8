// Signing in with a Google account: the plugin opens the user's browser at
// the provider and answers the account once the user came back.

import { PalladError, Service } from './bridge.js';

// What the plugin answers when the user gave up, or a newer sign-in took over.
const CANCELED = 'The user canceled the sign-in flow.';

/** A failed sign-in; the message is the plugin's text. */
export class GoogleSignInError extends PalladError {
  constructor(record, resultStatus) {
    super(typeof record === 'string' && record ? record : 'Google sign-in failed', record, resultStatus);
  }

  /** Whether the user canceled, or a newer sign-in replaced this one. */
  get isCanceled() {
    return this.record === CANCELED;
  }
}

/** The Google sign-in plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('GooglePlus', (record, resultStatus) => new GoogleSignInError(record, resultStatus));

// The plugin reads one options object; anything else is refused here.
function signIn(action, options) {
  const sent = options ?? {};
  if (typeof sent !== 'object' || Array.isArray(sent)) {
    return Promise.reject(new TypeError(action + ' needs an options object'));
  }
  return service.call(action, [sent]);
}

/** Whether the app can sign in with Google. */
export function isAvailable() {
  return service.call('isAvailable', []);
}

/** Lets the user sign in in the browser; resolves with the account. */
export function login(options) {
  return signIn('login', options);
}

/** Restores the previous sign-in without asking the user; resolves with the account. */
export function trySilentLogin(options) {
  return signIn('trySilentLogin', options);
}

/** Forgets the signed-in account on this machine. */
export function logout() {
  return service.call('logout', []);
}

/** Forgets the account and revokes the app's access to it at the provider. */
export function disconnect() {
  return service.call('disconnect', []);
}

// Signing in with an Apple ID: the plugin opens the user's browser at the
// provider and answers the user's identity once the user came back.

import { PalladError, Service } from './bridge.js';

/** What a sign-in may ask the user to share. */
export const Scope = Object.freeze({ FullName: 0, Email: 1 });

// The code of a sign-in that the user ended.
const CANCELED_CODE = '1001';

/**
 * A failed sign-in: `error` is "PLUGIN_ERROR" when sign-in is not available
 * and "ASAUTHORIZATION_ERROR" otherwise, with the failure's `code` and texts.
 */
export class AppleSignInError extends PalladError {
  constructor(record, resultStatus) {
    // A plugin action that failed outright answers a text instead of a record.
    const fields =
      record !== null && typeof record === 'object'
        ? record
        : { error: 'ASAUTHORIZATION_ERROR', code: '', localizedDescription: String(record ?? '') };
    super(fields.localizedDescription || fields.error || 'Sign in with Apple failed', record, resultStatus);
    this.error = fields.error;
    this.code = fields.code ?? '';
    this.localizedDescription = fields.localizedDescription ?? '';
    this.localizedFailureReason = fields.localizedFailureReason ?? '';
  }

  /** Whether the user ended the sign-in. */
  get isCanceled() {
    return this.code === CANCELED_CODE;
  }
}

/** The Sign in with Apple plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('SignInWithApple', (record, resultStatus) => new AppleSignInError(record, resultStatus));

// The plugin reads one options object and drops scopes it does not know;
// what is not even of the right type is refused here.
function signinOptions(options) {
  const sent = options ?? {};
  if (typeof sent !== 'object' || Array.isArray(sent)) throw new TypeError('signin needs an options object');
  const scopes = sent.requestedScopes;
  if (scopes !== undefined && !(Array.isArray(scopes) && scopes.every(Number.isFinite))) {
    throw new TypeError('requestedScopes must be a list of Scope numbers');
  }
  return sent;
}

/**
 * Lets the user sign in in the browser, sharing what `requestedScopes`
 * asks for; resolves with the user's identity.
 */
export function signin(options) {
  let sent;
  try {
    sent = signinOptions(options);
  } catch (error) {
    return Promise.reject(error);
  }
  return service.call('signin', [sent]);
}

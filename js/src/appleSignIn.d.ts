import { PalladError, type Service } from './bridge.js';

/** What a sign-in may ask the user to share. */
export const Scope: { readonly FullName: 0; readonly Email: 1 };

/** A failed sign-in, with the fields of the plugin's record. */
export class AppleSignInError extends PalladError {
  constructor(record: unknown, resultStatus?: number);
  /** "PLUGIN_ERROR" when sign-in is not available (no provider configured). */
  readonly error: 'ASAUTHORIZATION_ERROR' | 'PLUGIN_ERROR';
  /** The failure's code in decimal, "" when it has none; "1001" is a cancel. */
  readonly code: string;
  readonly localizedDescription: string;
  readonly localizedFailureReason: string;
  /** Whether the user ended the sign-in. */
  readonly isCanceled: boolean;
}

/** The Sign in with Apple plugin ("SignInWithApple" by default). */
export const service: Service;

export interface AppleSignInOptions {
  /** Scope numbers; the plugin drops those it does not know. */
  requestedScopes?: readonly number[];
}

/** What the user did not share: an empty object, whose keys read undefined. */
export type Unshared<T> = { readonly [K in keyof T]?: never };

/** A name by its components, "" for those it lacks. */
export interface NameComponents {
  namePrefix: string;
  givenName: string;
  middleName: string;
  familyName: string;
  nameSuffix: string;
  nickname: string;
}

export interface FullName extends NameComponents {
  /** How the name is pronounced, where the user gave it. */
  phoneticRepresentation: NameComponents | Unshared<NameComponents>;
}

/** The signed-in user. */
export interface AppleSignInResponse {
  /** The user's stable identifier at the provider. */
  user: string;
  state: string;
  /** Only when the full name was asked for and shared. */
  fullName: FullName | Unshared<FullName>;
  /** "" unless the e-mail address was asked for and shared. */
  email: string;
  identityToken: string;
  authorizationCode: string;
}

/**
 * Lets the user sign in in the browser; resolves with the user's identity.
 * Rejects with an AppleSignInError, or a TypeError for options that are not
 * an object or scopes that are not a list of numbers.
 */
export function signin(options?: AppleSignInOptions | null): Promise<AppleSignInResponse>;

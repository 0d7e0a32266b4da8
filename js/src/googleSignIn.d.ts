import { PalladError, type Service } from './bridge.js';

/** A failed sign-in; the message, and `record`, are the plugin's text. */
export class GoogleSignInError extends PalladError {
  constructor(record: unknown, resultStatus?: number);
  /** Whether the user canceled, or a newer sign-in replaced this one. */
  readonly isCanceled: boolean;
}

/** The Google sign-in plugin ("GooglePlus" by default). */
export const service: Service;

export interface GoogleSignInOptions {
  /** Space-separated OAuth scopes to ask for besides the sign-in itself. */
  scopes?: string;
  /** The client id of your server, for offline access. */
  webClientId?: string;
  /** With webClientId: the account also carries a serverAuthCode for your server. */
  offline?: boolean;
  /** The account to suggest, by its e-mail address. */
  loginHint?: string;
  /** Only accounts of this domain are accepted. */
  hostedDomain?: string;
}

/** The signed-in account. */
export interface GoogleAccount {
  email: string;
  idToken: string;
  /** "" unless offline access was asked for. */
  serverAuthCode: string;
  accessToken: string;
  refreshToken: string;
  userId: string;
  displayName: string | null;
  givenName: string | null;
  familyName: string | null;
  /** The address of the account's picture. */
  imageUrl: string | null;
}

/** Whether the app can sign in with Google. */
export function isAvailable(): Promise<boolean>;

/**
 * Lets the user sign in in the browser; resolves with the account. Rejects
 * with a GoogleSignInError ("The user canceled the sign-in flow.", an OAuth
 * error code such as "access_denied", "keychain error", "Could not find
 * REVERSED_CLIENT_ID url scheme in app .plist", ...), or a TypeError for
 * options that are not an object.
 */
export function login(options?: GoogleSignInOptions | null): Promise<GoogleAccount>;

/** Restores the previous sign-in without the user; resolves and rejects as login. */
export function trySilentLogin(options?: GoogleSignInOptions | null): Promise<GoogleAccount>;

/** Forgets the signed-in account; resolves with "logged out". */
export function logout(): Promise<string>;

/** Forgets the account and has the provider revoke the app's access; resolves with "disconnected". */
export function disconnect(): Promise<string>;

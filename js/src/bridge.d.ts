/** Bytes as the bridge carries them: a buffer or any view of one. */
export type Bytes = ArrayBuffer | ArrayBufferView;

/** What this page-side script announces to the native side that it understands. */
export const PAGE_FEATURES: readonly string[];

/** Base64 text of the bytes a buffer or a view covers. */
export function bytesToBase64(bytes: Bytes): string;

/** The bytes that Base64 text stands for. */
export function base64ToArrayBuffer(text: string): ArrayBuffer;

/** Makes `value` available as pallad.require(name) on the bridge this copy installed. */
export function provide(name: string, value: unknown): void;

/**
 * A failed call; subclasses add what their plugin's records hold. A call to
 * a feature or an action the app does not have rejects with a PalladError
 * itself, whatever the plugin module, with `resultStatus` 2 ("Class not
 * found: <service>") or 7 ("Invalid action: <action>").
 */
export class PalladError extends Error {
  constructor(message: string, record?: unknown, resultStatus?: number);
  /** The failure message, as it was sent. */
  readonly record: unknown;
  /**
   * The bridge status of the answer: 9 for a plugin's own error, 2 for a
   * feature and 7 for an action the app does not have; undefined for
   * failures found on the page.
   */
  readonly resultStatus: number | undefined;
  /** The feature name the failed call went to; undefined when no call failed. */
  readonly service: string | undefined;
  /** The action of the failed call; undefined when no call failed. */
  readonly action: string | undefined;
}

/** Turns a plugin's failure message into the error a promise rejects with. */
export type ErrorMaker = (record: unknown, resultStatus: number, action: string) => Error;

/** A native plugin, addressed by the feature name that config.xml maps to its class. */
export class Service {
  constructor(name: string, makeError?: ErrorMaker);
  /** The feature name commands go to; set it when config.xml uses another one. */
  name: string;
  /** Makes the errors that failed calls reject with. */
  makeError: ErrorMaker;
  /** Runs an action that answers once; a success without a message resolves undefined. */
  call<T = unknown>(action: string, args?: readonly unknown[]): Promise<T>;
  /** Runs an action that never answers. */
  send(action: string, args?: readonly unknown[]): void;
  /** Runs an action that answers repeatedly; the returned function stops the delivery. */
  subscribe<T = unknown>(
    action: string,
    args: readonly unknown[],
    onMessage: (message: T) => void,
    onError?: (error: Error) => void,
  ): () => void;
}

/** The raw bridge, pallad.require('pallad/exec'). */
export interface Exec {
  /**
   * Sends one command; `success` may be called several times for an event
   * stream. With `once`, the first answer ends the command even when it asks
   * to keep its callback.
   */
  (
    success: ((message: any, status: number) => void) | null,
    failure: ((message: any, status: number) => void) | null,
    service: string,
    action: string,
    args?: readonly unknown[],
    once?: boolean,
  ): void;
  /** Called by the native side with a command's answer. */
  nativeCallback(callbackId: string, status: number, message: unknown, keepCallback: boolean | number): void;
  /** Called by the native side; commands are never queued, so there is nothing to fetch. */
  nativeFetchMessages(): void;
  /** Called by the native side to run a script. */
  nativeEvalAndFetch(fn: () => void): void;
}

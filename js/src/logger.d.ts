import type { Service } from './bridge.js';

/** The logger plugin ("Console" by default). */
export const service: Service;

/** The usual levels; the native log shows any other text in front of the line too. */
export type LogLevel = 'LOG' | 'DEBUG' | 'INFO' | 'WARN' | 'ERROR';

/** Writes `message` to the native log under `level`; anything but text is logged as its JSON. */
export function logLevel(level: LogLevel | (string & {}), message: unknown): void;

/** Writes `message` as it is, with no level in front. */
export const log: (message: unknown) => void;
/** Writes `message` as "DEBUG: message". */
export const debug: (message: unknown) => void;
/** Writes `message` as "INFO: message". */
export const info: (message: unknown) => void;
/** Writes `message` as "WARN: message". */
export const warn: (message: unknown) => void;
/** Writes `message` as "ERROR: message". */
export const error: (message: unknown) => void;

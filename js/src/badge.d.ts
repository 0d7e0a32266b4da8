import type { Service } from './bridge.js';

/** The badge plugin ("Badge" by default). */
export const service: Service;

/** The number on the badge. */
export function get(): Promise<number>;

/**
 * Shows `number` on the badge; resolves with the number the plugin set (it
 * keeps to 0 through 2147483647 and drops fractions). Rejects with a
 * TypeError, sending nothing, when `number` is not a finite number.
 */
export function set(number: number): Promise<number>;

/** Takes the number off the badge; resolves with 0. */
export function clear(): Promise<number>;

/** Adds `by` (default 1) to the number; resolves with the new number. */
export function increase(by?: number): Promise<number>;

/** Takes `by` (default 1) off the number, down to 0; resolves with the new number. */
export function decrease(by?: number): Promise<number>;

/** Whether the desktop can show a badge. */
export function isSupported(): Promise<boolean>;

/** Asks for permission to show the badge; resolves whether it is granted. */
export function requestPermission(): Promise<boolean>;

/** The configuration saveConfig() stored last, or null when there is none. */
export function loadConfig<T = unknown>(): Promise<T | null>;

/** Stores a configuration (any JSON value) for loadConfig(); the plugin does not answer. */
export function saveConfig(config: unknown): void;

import type { Service } from './bridge.js';

/** The vibration plugin ("Vibration" by default). */
export const service: Service;

/** Vibrates the device once; the plugin does not answer. */
export function vibrate(): void;

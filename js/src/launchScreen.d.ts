import type { Service } from './bridge.js';

/** The launch-screen plugin ("LaunchScreen" by default). */
export const service: Service;

/** Shows the launch screen over the web view. */
export function show(): void;

/** Hides the launch screen. */
export function hide(): void;

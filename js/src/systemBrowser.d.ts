import type { Service } from './bridge.js';

/** The system-browser plugin ("SafariViewController" by default). */
export const service: Service;

export interface SystemBrowserOptions {
  /** An http or https URL. */
  url: string;
  /** Opens the view without showing it. */
  hidden?: boolean;
  /** Animates the view in and out. */
  animated?: boolean;
  /** How the view comes in; any other text gives the default. */
  transition?: 'curl' | 'fade' | 'flip' | (string & {});
  enterReaderModeIfAvailable?: boolean;
  /** "#RRGGBB" for the view's buttons. */
  tintColor?: string;
  /** "#RRGGBB" for the controls on the bar. */
  controlTintColor?: string;
  /** "#RRGGBB" for the bar. */
  barColor?: string;
}

/** What happens to a shown view: 'closed' when the user pressed Done. */
export type SystemBrowserEvent = 'opened' | 'loaded' | 'closed';

/** Whether the desktop has such a view. */
export function isAvailable(): Promise<boolean>;

/**
 * Shows `options.url`; resolves once the view opened and rejects with a
 * PalladError when the plugin refused the options ("url can't be empty",
 * "url must start with http or https", "bad url"). `onEvent` gets each event.
 */
export function show(options: SystemBrowserOptions, onEvent?: (event: SystemBrowserEvent) => void): Promise<void>;

/** Closes the view; no 'closed' event follows. */
export function hide(): Promise<void>;

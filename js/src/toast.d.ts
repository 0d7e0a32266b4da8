import type { Service } from './bridge.js';

/** The toast plugin ("Toast" by default). */
export const service: Service;

/** How a toast looks; left-out values keep their defaults. */
export interface ToastStyling {
  /** Opacity of the whole toast, 0 to 1 (0.8). */
  opacity?: number;
  /** "#RRGGBB" (black); any other text keeps the default. */
  backgroundColor?: string;
  /** "#RRGGBB" (white); any other text keeps the default. */
  textColor?: string;
  /** Font size in points (13). */
  textSize?: number;
  /** Corner radius in points (20). */
  cornerRadius?: number;
  /** Padding left and right, in points (16). */
  horizontalPadding?: number;
  /** Padding top and bottom, in points (12). */
  verticalPadding?: number;
}

export interface ToastOptions<D = unknown> {
  message: string;
  /** 'short' (2 s), 'long' (4 s), in any case, or milliseconds. */
  duration?: 'short' | 'long' | number | string;
  /** Exactly 'top', 'center' or 'bottom'. */
  position: 'top' | 'center' | 'bottom';
  /** Points added to the vertical place (whole points). */
  addPixelsY?: number;
  /** Returned unchanged in the closing record. */
  data?: D;
  styling?: ToastStyling;
}

/** How a toast closed. */
export interface ToastRecord<D = unknown> {
  event: 'touch' | 'hide';
  message: string;
  /** Present when show() was given data. */
  data?: D;
}

/**
 * Shows a toast; a newer toast replaces it. Resolves with the record that
 * closes it ('touch' when tapped, 'hide' otherwise); rejects when the
 * position is not one of the three or there is no message. `onShown` runs
 * once the toast is on screen.
 */
export function show<D = unknown>(options: ToastOptions<D>, onShown?: () => void): Promise<ToastRecord<D>>;

/** Hides the toast shown last; its show() resolves with a 'hide' record. */
export function hide(): Promise<void>;

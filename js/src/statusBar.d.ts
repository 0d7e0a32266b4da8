import type { Service } from './bridge.js';

/** The status-bar plugin ("StatusBar" by default). */
export const service: Service;

/** The names backgroundColorByName knows. */
export type ColorName =
  | 'black'
  | 'darkGray'
  | 'lightGray'
  | 'white'
  | 'gray'
  | 'red'
  | 'green'
  | 'blue'
  | 'cyan'
  | 'yellow'
  | 'magenta'
  | 'orange'
  | 'purple'
  | 'brown'
  | 'clear';

/** Calls `listener` on every tap on the strip; returns a function that stops it. */
export function onTap(listener: () => void): () => void;

/** Calls `listener` with true or false when the strip shows or hides; returns a function that stops it. */
export function onVisibilityChange(listener: (visible: boolean) => void): () => void;

/** Whether the strip is showing, as last reported or asked for. */
export function isVisible(): boolean;

/** True: the page runs under a see-through strip; false: it starts below the coloured strip. */
export function overlaysWebView(overlays: boolean): void;

/** Dark text on the strip. */
export function styleDefault(): void;

/** Light text on the strip. */
export function styleLightContent(): void;

/** Paints the strip with a "#RRGGBB" colour; other texts are ignored. */
export function backgroundColorByHexString(text: string): void;

/** Paints the strip with a named colour. */
export function backgroundColorByName(name: ColorName): void;

/** Hides the strip. */
export function hide(): void;

/** Shows the strip. */
export function show(): void;

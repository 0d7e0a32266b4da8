import type { Service } from './bridge.js';

/** The connection plugin ("Connection" by default). */
export const service: Service;

/** The types of mobile networks. */
export type CellularType = '2g' | '3g' | '4g' | 'cellular';

/** The kinds of network connection the plugin reports. */
export type ConnectionType = 'none' | 'wifi' | 'ethernet' | CellularType | 'unknown';

/** Whether a connection type is one of a mobile network. */
export function isCellular(type: ConnectionType): type is CellularType;

/** The current connection type. */
export function type(): Promise<ConnectionType>;

/**
 * Calls `listener` with the new type each time it changes (not with the
 * current one: type() tells that); returns a function that stops it.
 */
export function onChange(listener: (type: ConnectionType) => void): () => void;

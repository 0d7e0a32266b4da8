import type { Service } from './bridge.js';

/** The local-server engine ("LocalServer" by default). */
export const service: Service;

/** The origin the app is served from ("vorel://localhost"); undefined under another engine. */
export function origin(): string | undefined;

/** The folder the origin serves now. */
export function getServerBasePath(): Promise<string>;

/**
 * Serves the folder `path` from now on and loads the app's origin again;
 * nothing answers. Throws a TypeError for an empty or non-text path.
 */
export function setServerBasePath(path: string): void;

/**
 * Serves the folder served now at the next start too. A folder that is not
 * an installed snapshot means the app's own files; a new build of the app
 * starts from its own files again.
 */
export function persistServerBasePath(): void;

/**
 * The address a local file loads from under the local-server engine: a file
 * URL or an absolute path becomes "<origin>/_app_file_<path>". Other
 * addresses, and every address under another engine, come back unchanged.
 */
export function convertFileSrc(url: string): string;

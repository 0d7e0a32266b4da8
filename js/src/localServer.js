// The local-server engine's served folder, for apps that install newer
// copies of their web files: which folder the app's origin serves, a switch
// to another one, and keeping that choice for the next start. Works when
// config.xml chooses the engine (preference "PalladWebViewEngine" set to
// PLDWKWebViewEngine) and maps this service's feature name to that class.

import { Service } from './bridge.js';

/** The local-server engine; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('LocalServer');

/** The origin the app is served from ("vorel://localhost"); undefined under another engine. */
export function origin() {
  return typeof window.WEBVIEW_SERVER_URL === 'string' ? window.WEBVIEW_SERVER_URL : undefined;
}

/** The folder the origin serves now. */
export function getServerBasePath() {
  return service.call('getServerBasePath', []);
}

/** Serves the folder `path` from now on and loads the app's origin again; nothing answers. */
export function setServerBasePath(path) {
  if (typeof path !== 'string' || path === '') throw new TypeError('setServerBasePath needs a folder path');
  service.send('setServerBasePath', [path]);
}

/** Serves the folder served now at the next start too, until the app is updated; nothing answers. */
export function persistServerBasePath() {
  service.send('persistServerBasePath', []);
}

/** The address a local file (a file URL or an absolute path) loads from; other addresses unchanged. */
export function convertFileSrc(url) {
  const vorel = window.Vorel;
  return vorel && typeof vorel.convertFileSrc === 'function' ? vorel.convertFileSrc(url) : url;
}

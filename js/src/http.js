// HTTP requests made by the native side: no CORS, the app's own TLS trust
// settings and client certificate, uploads of local files and downloads
// straight to disk.

import { PalladError, Service, base64ToArrayBuffer, bytesToBase64 } from './bridge.js';
import { toEntry } from './file.js';

/** The statuses of requests that got no answer from a server. */
export const ErrorStatus = Object.freeze({
  FAILED: -1,
  TLS: -2,
  HOST_NOT_FOUND: -3,
  TIMED_OUT: -4,
  UNSUPPORTED_URL: -5,
  NOT_CONNECTED: -6,
  ABORTED: -8,
});

/**
 * A request that failed: the server's `status`, `url`, `headers` and body
 * text (`error`), or a negative status from ErrorStatus and why (`error`).
 */
export class HttpError extends PalladError {
  constructor(record, resultStatus) {
    // A failure the plugin could only put in words arrives as text.
    const fields = record !== null && typeof record === 'object' ? record : { error: String(record) };
    const status = fields.status ?? ErrorStatus.FAILED;
    // A server that answered with a status other than 2xx is named by it; any
    // other failure, a negative status after the server's head included, by
    // the plugin's text.
    const refused = fields.headers && status >= 0 && (status < 200 || status > 299);
    super(refused ? 'HTTP ' + status : fields.error || 'The request failed', record, resultStatus);
    this.status = status;
    this.url = fields.url;
    this.headers = fields.headers;
    this.error = fields.error;
  }
}

/** The HTTP plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('PalladHttpPlugin', (record, resultStatus) => new HttpError(record, resultStatus));

const SERIALIZERS = ['urlencoded', 'json', 'utf8', 'raw', 'multipart'];
const RESPONSE_TYPES = ['text', 'json', 'arraybuffer', 'blob'];
const ACTIONS_WITH_BODY = ['post', 'put', 'patch'];
const ACTIONS_WITHOUT_BODY = ['get', 'delete', 'head', 'options'];

const requestIdPrefix = 'request-' + Math.random().toString(36).slice(2) + '-';
let requestCount = 0;

function checkOneOf(value, allowed, what) {
  if (!allowed.includes(value)) throw new TypeError(what + ' "' + value + '" is not one of ' + allowed.join(', '));
}

// The options every request takes, with their defaults. The plugin reads only
// the second of its two timeout slots; both get the same value.
function requestSettings({
  headers = {},
  timeout = null,
  followRedirect = true,
  responseType = 'text',
  requestId = requestIdPrefix + ++requestCount,
  signal,
}) {
  checkOneOf(responseType, RESPONSE_TYPES, 'The response type');
  return { headers, timeouts: [timeout, timeout], followRedirect, responseType, requestId, signal };
}

/** Sets how servers' certificates are judged: "default", "legacy", "nocheck" or "pinned". */
export function setServerTrustMode(mode) {
  return service.call('setServerTrustMode', [mode]);
}

/**
 * Sets the client certificate: "none", "systemstore" or "buffer" (a PKCS#12
 * file's bytes and its passphrase).
 */
export function setClientAuthMode(mode, { alias = null, pkcs12 = null, passphrase = null } = {}) {
  return service.call('setClientAuthMode', [mode, alias, pkcs12, passphrase]);
}

/** Stops a running request; resolves whether there was one to stop. */
export function abort(requestId) {
  return service.call('abort', [requestId]).then((answer) => answer.aborted);
}

// The native side takes a multipart body as parallel arrays, the bytes in
// Base64.
function multipartBody(parts) {
  const encoder = new TextEncoder();
  return {
    buffers: parts.map((part) => bytesToBase64(typeof part.data === 'string' ? encoder.encode(part.data) : part.data)),
    names: parts.map((part) => part.name),
    fileNames: parts.map((part) => part.fileName ?? null),
    types: parts.map((part) => part.type ?? 'application/octet-stream'),
  };
}

function encodeBody(data, serializer) {
  if (data === undefined || data === null) return null;
  if (serializer === 'utf8') return { text: data };
  if (serializer === 'multipart') return multipartBody(data);
  return data;
}

function decodeData(data, responseType, headers) {
  switch (responseType) {
    case 'text':
      return data;
    case 'json':
      return data === '' ? null : JSON.parse(data);
    case 'arraybuffer':
      return base64ToArrayBuffer(data);
    case 'blob':
      return new Blob([base64ToArrayBuffer(data)], { type: headers['content-type'] || '' });
  }
}

function toResponse({ status, url, headers, data }, responseType) {
  // A HEAD request answers no data.
  return { status, url, headers, data: data === undefined ? undefined : decodeData(data, responseType, headers) };
}

// Runs a request under its id; the signal, if any, aborts it.
function transfer(action, args, { requestId, signal }) {
  if (signal && signal.aborted) {
    return Promise.reject(new HttpError({ status: ErrorStatus.ABORTED, error: 'Request was aborted' }));
  }
  const stop = () => abort(requestId);
  if (signal) signal.addEventListener('abort', stop);
  return service.call(action, args).finally(() => {
    if (signal) signal.removeEventListener('abort', stop);
  });
}

/**
 * Sends a request with any of the methods the plugin knows. `options.data`
 * is the body of POST, PUT and PATCH, encoded by `options.serializer`.
 */
export async function request(method, url, options = {}) {
  const action = method.toLowerCase();
  checkOneOf(action, [...ACTIONS_WITH_BODY, ...ACTIONS_WITHOUT_BODY], 'The method');
  const settings = requestSettings(options);
  const { headers, timeouts, followRedirect, responseType, requestId } = settings;
  let args = [url, headers, ...timeouts, followRedirect, responseType, requestId];
  if (ACTIONS_WITH_BODY.includes(action)) {
    const { data, serializer = 'urlencoded' } = options;
    checkOneOf(serializer, SERIALIZERS, 'The serializer');
    args = [url, encodeBody(data, serializer), serializer, ...args.slice(1)];
  }
  return toResponse(await transfer(action, args, settings), responseType);
}

export const get = (url, options) => request('get', url, options);
const del = (url, options) => request('delete', url, options);
export const head = (url, options) => request('head', url, options);
export const options = (url, options) => request('options', url, options);
export const post = (url, data, options) => request('post', url, { ...options, data });
export const put = (url, data, options) => request('put', url, { ...options, data });
export const patch = (url, data, options) => request('patch', url, { ...options, data });
export { del as delete };

/**
 * Posts local files as one multipart request: each of `files` names a
 * "file" URL (or a FileEntry) and the form field it goes in.
 */
export async function uploadFiles(url, files, options = {}) {
  const settings = requestSettings(options);
  const { headers, timeouts, followRedirect, responseType, requestId } = settings;
  const fileURLs = files.map(({ file }) => (typeof file === 'string' ? file : file.toNativeURL()));
  const names = files.map(({ name }) => name);
  const args = [url, headers, fileURLs, names, ...timeouts, followRedirect, responseType, requestId];
  return toResponse(await transfer('uploadFiles', args, settings), responseType);
}

/**
 * Saves the body of a GET request at `destination`, a local path (or a
 * "file://" path, taken as it is written). Resolves with the response and
 * the saved file's entry.
 */
export async function downloadFile(url, destination, options = {}) {
  const settings = requestSettings(options);
  const { headers, timeouts, followRedirect, requestId } = settings;
  const args = [url, headers, destination, ...timeouts, followRedirect, requestId];
  const { status, url: finalURL, headers: received, file } = await transfer('downloadFile', args, settings);
  return { status, url: finalURL, headers: received, file: file ? toEntry(file) : null };
}

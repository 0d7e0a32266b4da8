import { PalladError, type Bytes, type Service } from './bridge.js';
import type { FileEntry } from './file.js';

/** The statuses of requests that got no answer from a server. */
export const ErrorStatus: {
  /** The request could not be made, or failed for another reason. */
  readonly FAILED: -1;
  /** The TLS handshake failed or the server was not trusted. */
  readonly TLS: -2;
  readonly HOST_NOT_FOUND: -3;
  readonly TIMED_OUT: -4;
  readonly UNSUPPORTED_URL: -5;
  readonly NOT_CONNECTED: -6;
  /** The request was aborted. */
  readonly ABORTED: -8;
};

/** Response headers, by lower-case name. */
export type Headers = Record<string, string>;

/** What a failed request's record holds. */
export interface ErrorRecord {
  /** The server's status, or one of ErrorStatus. */
  status: number;
  /** Why: the body of a server's answer, or the plugin's text. */
  error?: string;
  url?: string;
  headers?: Headers;
}

/** A failed request; `message` is "HTTP <status>" when a server refused it, otherwise the plugin's text. */
export class HttpError extends PalladError {
  constructor(record: ErrorRecord | string, resultStatus?: number);
  readonly status: number;
  readonly url: string | undefined;
  readonly headers: Headers | undefined;
  readonly error: string | undefined;
}

/** The HTTP plugin ("PalladHttpPlugin" by default). */
export const service: Service;

/** How the server's certificate is judged: by the system, not at all ("nocheck"), or against the app's certificates ("pinned"). */
export type ServerTrustMode = 'default' | 'legacy' | 'nocheck' | 'pinned';

/** Where the client certificate comes from. */
export type ClientAuthMode = 'none' | 'systemstore' | 'buffer';

/** How the body is sent. */
export type Serializer = 'urlencoded' | 'json' | 'utf8' | 'raw' | 'multipart';

/** What `data` becomes: text, parsed JSON, bytes or a Blob. */
export type ResponseType = 'text' | 'json' | 'arraybuffer' | 'blob';

/** One part of a multipart body: a plain field, or a file when it has a file name. */
export interface MultipartPart {
  name: string;
  /** Text is sent as UTF-8. */
  data: string | Bytes;
  fileName?: string | null;
  /** The part's MIME type (default "application/octet-stream"). */
  type?: string;
}

/** The body each serializer takes. */
export interface BodyOf {
  /** Form fields; nested objects and arrays become "a[b]" and "a[]" names. */
  urlencoded: Record<string, unknown>;
  json: unknown;
  utf8: string;
  raw: Bytes;
  multipart: MultipartPart[];
}

/** What `data` is for each response type. */
export interface DataOf {
  text: string;
  json: unknown;
  arraybuffer: ArrayBuffer;
  blob: Blob;
}

/** Settings every request takes. */
export interface RequestOptions<R extends ResponseType = 'text'> {
  /** Request header fields. */
  headers?: Record<string, string>;
  /** Seconds before the request is given up (default 60). */
  timeout?: number | null;
  /** Whether redirects are followed (default true). */
  followRedirect?: boolean;
  /** What `data` becomes (default "text"). */
  responseType?: R;
  /** The id abort() knows the request by (default: one of its own). */
  requestId?: string | number;
  /** Aborts the request. */
  signal?: AbortSignal;
}

/** Settings of requests with a body. */
export interface BodyOptions<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'> extends RequestOptions<R> {
  /** How the body is sent (default "urlencoded"). */
  serializer?: S;
}

/** A server's successful answer. */
export interface HttpResponse<T> {
  status: number;
  /** The URL that answered, after redirects. */
  url: string;
  headers: Headers;
  data: T;
}

/** A finished download. */
export interface Download {
  status: number;
  url: string;
  headers: Headers;
  /** The saved file, or null when it lies in no file system of the file plugin. */
  file: FileEntry | null;
}

/** A file to upload and the form field it goes in. */
export interface UploadFile {
  /** A "file" URL, or an entry of a local file system. */
  file: string | FileEntry;
  name: string;
}

/** The methods request() knows, in either case. */
export type Method = 'get' | 'delete' | 'head' | 'options' | 'post' | 'put' | 'patch';

/** Sets how servers' certificates are judged. */
export function setServerTrustMode(mode: ServerTrustMode): Promise<void>;

/** Sets the client certificate; "buffer" takes a PKCS#12 file's bytes and its passphrase. */
export function setClientAuthMode(
  mode: ClientAuthMode,
  credentials?: { alias?: string | null; pkcs12?: Bytes | null; passphrase?: string | null },
): Promise<void>;

/** Stops a running request; resolves whether there was one to stop. */
export function abort(requestId: string | number): Promise<boolean>;

/** Sends a request with any method; `data` is the body of POST, PUT and PATCH. */
export function request<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>(
  method: Method | Uppercase<Method>,
  url: string,
  options?: BodyOptions<R, S> & { data?: BodyOf[S] | null },
): Promise<HttpResponse<DataOf[R]>>;

/** Sends a GET request. */
export function get<R extends ResponseType = 'text'>(url: string, options?: RequestOptions<R>): Promise<HttpResponse<DataOf[R]>>;
/** Sends a DELETE request. */
declare function del<R extends ResponseType = 'text'>(url: string, options?: RequestOptions<R>): Promise<HttpResponse<DataOf[R]>>;
/** Sends a HEAD request, whose response has no data. */
export function head(url: string, options?: RequestOptions<ResponseType>): Promise<HttpResponse<undefined>>;
/** Sends an OPTIONS request. */
export function options<R extends ResponseType = 'text'>(url: string, options?: RequestOptions<R>): Promise<HttpResponse<DataOf[R]>>;
export { del as delete };

/** Sends a POST request with `data` as the body. */
export function post<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>(
  url: string,
  data: BodyOf[S] | null | undefined,
  options?: BodyOptions<R, S>,
): Promise<HttpResponse<DataOf[R]>>;
/** Sends a PUT request with `data` as the body. */
export function put<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>(
  url: string,
  data: BodyOf[S] | null | undefined,
  options?: BodyOptions<R, S>,
): Promise<HttpResponse<DataOf[R]>>;
/** Sends a PATCH request with `data` as the body. */
export function patch<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>(
  url: string,
  data: BodyOf[S] | null | undefined,
  options?: BodyOptions<R, S>,
): Promise<HttpResponse<DataOf[R]>>;

/** Posts local files as one multipart request. */
export function uploadFiles<R extends ResponseType = 'text'>(
  url: string,
  files: UploadFile[],
  options?: RequestOptions<R>,
): Promise<HttpResponse<DataOf[R]>>;

/** Saves the body of a GET request at `destination`, a local path (a "file://" prefix is taken off, nothing decoded). */
export function downloadFile(url: string, destination: string, options?: Omit<RequestOptions, 'responseType'>): Promise<Download>;

import { PalladError, type Bytes, type Service } from './bridge.js';

/** File error codes, as the file plugin answers them. */
export const FileErrorCode: {
  readonly NOT_FOUND_ERR: 1;
  readonly ABORT_ERR: 3;
  readonly NOT_READABLE_ERR: 4;
  readonly ENCODING_ERR: 5;
  readonly NO_MODIFICATION_ALLOWED_ERR: 6;
  readonly SYNTAX_ERR: 8;
  readonly INVALID_MODIFICATION_ERR: 9;
  readonly QUOTA_EXCEEDED_ERR: 10;
  readonly TYPE_MISMATCH_ERR: 11;
  readonly PATH_EXISTS_ERR: 12;
};

/** The name of a file error code. */
export type FileErrorCodeName = keyof typeof FileErrorCode;

/** A failed file operation; `record` is the code or the text the plugin answered. */
export class FileError extends PalladError {
  constructor(record: unknown, resultStatus?: number);
  /** The file error code, or null when the plugin answered a text instead. */
  readonly code: (typeof FileErrorCode)[FileErrorCodeName] | null;
  /** The name of the code, such as "NOT_FOUND_ERR", or null. */
  readonly codeName: FileErrorCodeName | null;
}

/** The file plugin ("File" by default). */
export const service: Service;

/** The type number of the temporary file system. */
export const TEMPORARY: 0;
/** The type number of the persistent file system (the app's documents). */
export const PERSISTENT: 1;

/** The names file systems can have (which of them exist depends on config.xml). */
export type FileSystemName =
  | 'temporary'
  | 'persistent'
  | 'assets-library'
  | 'library'
  | 'library-nosync'
  | 'documents'
  | 'documents-nosync'
  | 'cache'
  | 'bundle'
  | 'root';

/** An entry as the plugin describes it. */
export interface EntryRecord {
  isFile: boolean;
  isDirectory: boolean;
  /** The last component of the full path ("/" for a root). */
  name: string;
  /** The path inside the file system, from "/"; a directory's ends with "/". */
  fullPath: string;
  filesystemName: FileSystemName;
  /** The platform's own URL ("file://" for local files). */
  nativeURL: string;
}

/** What getFile and getDirectory do when nothing is at the path, or something is. */
export interface GetOptions {
  /** Make the file or directory when it is missing. */
  create?: boolean;
  /** With `create`: fail when it already exists. */
  exclusive?: boolean;
}

/** A byte range: from `start` (default 0) up to `end`, exclusive; no end or a negative one reads to the end. */
export interface Range {
  start?: number;
  end?: number;
}

/** What getMetadata answers. */
export interface Metadata {
  fullPath: string;
  /** The MIME type by the name's extension. */
  type: string;
  name: string;
  /** Bytes; 0 for a directory. */
  size: number;
  /** Milliseconds since 1970. */
  lastModifiedDate: number;
}

/** What setMetadata can change. */
export interface MetadataChanges {
  /** True (or nonzero) keeps the item out of backups; false lets it back in. */
  'com.apple.MobileBackup': boolean | number;
}

/** A file system with its root directory. */
export interface FileSystem {
  name: FileSystemName;
  root: DirectoryEntry;
}

/** The app's folders as "file" URLs, each ending with "/". */
export interface AppPaths {
  applicationDirectory: string;
  applicationStorageDirectory: string;
  dataDirectory: string;
  syncedDataDirectory: string;
  documentsDirectory: string;
  cacheDirectory: string;
  tempDirectory: string;
}

/** What files and directories have in common. */
export abstract class Entry implements EntryRecord {
  constructor(record: EntryRecord);
  readonly isFile: boolean;
  readonly isDirectory: boolean;
  readonly name: string;
  readonly fullPath: string;
  readonly filesystemName: FileSystemName;
  readonly nativeURL: string;
  /** The "pldfile" URL of the entry, which the web view loads too. */
  toURL(): string;
  /** The platform's own URL of the entry. */
  toNativeURL(): string;
  /** The directory that holds the entry (a root's parent is the root). */
  getParent(): Promise<DirectoryEntry>;
  /** Removes a file or an empty directory. */
  remove(): Promise<void>;
  /** Copies the entry into `parent`, under `newName` or its own name. */
  copyTo(parent: DirectoryEntry, newName?: string | null): Promise<this>;
  /** Moves the entry into `parent`, under `newName` or its own name. */
  moveTo(parent: DirectoryEntry, newName?: string | null): Promise<this>;
  /** Size, type and time of the last change. */
  getMetadata(): Promise<Metadata>;
  /** Changes what the plugin keeps about the entry. */
  setMetadata(metadata: MetadataChanges): Promise<void>;
}

/** A directory. */
export class DirectoryEntry extends Entry {
  readonly isFile: false;
  readonly isDirectory: true;
  /** The file at `path` below this directory. */
  getFile(path: string, options?: GetOptions): Promise<FileEntry>;
  /** The directory at `path` below this directory. */
  getDirectory(path: string, options?: GetOptions): Promise<DirectoryEntry>;
  /** What the directory holds. */
  readEntries(): Promise<Array<FileEntry | DirectoryEntry>>;
  /** Removes the directory and everything in it. */
  removeRecursively(): Promise<void>;
}

/** A file. */
export class FileEntry extends Entry {
  readonly isFile: true;
  readonly isDirectory: false;
  /** The file's text, which must be UTF-8. */
  readAsText(range?: Range): Promise<string>;
  /** The file as a "data:" URL with its MIME type. */
  readAsDataURL(range?: Range): Promise<string>;
  /** The file's bytes. */
  readAsArrayBuffer(range?: Range): Promise<ArrayBuffer>;
  /** The file's bytes as a string of character codes 0 to 255. */
  readAsBinaryString(range?: Range): Promise<string>;
  /** Writes text (as UTF-8) or bytes at `position` (default 0), replacing the rest of the file; resolves with the bytes written. */
  write(data: string | Bytes, position?: number): Promise<number>;
  /** Cuts the file to `size` bytes or pads it with zeros; resolves with the new size. */
  truncate(size: number): Promise<number>;
}

/** The entry a plugin's entry record describes. */
export function toEntry(record: EntryRecord): FileEntry | DirectoryEntry;

/** Every file system, each with its root directory. */
export function fileSystems(): Promise<FileSystem[]>;

/** The file system of a type number or a name; `size` is the space the app wants there, in bytes. */
export function requestFileSystem(type: number | FileSystemName, size?: number): Promise<FileSystem>;

/** The entry a "pldfile" or "file" URL names. */
export function resolveURL(url: string): Promise<FileEntry | DirectoryEntry>;

/** The app's folders. */
export function paths(): Promise<AppPaths>;

/** The local path of the entry a URL names. */
export function localPath(url: string): Promise<string>;

/** Free bytes on the volume of the app's documents. */
export function freeDiskSpace(): Promise<number>;

/** Whether something is at a local path. */
export function fileExists(path: string): Promise<boolean>;

/** Whether a directory is at a local path. */
export function directoryExists(path: string): Promise<boolean>;

// The app's files: named file systems over its folders, entries in them,
// reading and writing. Entries are addressed by "pldfile" URLs, which the web
// view also loads (an <img> can show a picture the page wrote).

import { PalladError, Service } from './bridge.js';

/** File error codes, as the file plugin answers them. */
export const FileErrorCode = Object.freeze({
  NOT_FOUND_ERR: 1,
  ABORT_ERR: 3,
  NOT_READABLE_ERR: 4,
  ENCODING_ERR: 5,
  NO_MODIFICATION_ALLOWED_ERR: 6,
  SYNTAX_ERR: 8,
  INVALID_MODIFICATION_ERR: 9,
  QUOTA_EXCEEDED_ERR: 10,
  TYPE_MISMATCH_ERR: 11,
  PATH_EXISTS_ERR: 12,
});

const CODE_TEXTS = {
  NOT_FOUND_ERR: 'No file or directory is there',
  ABORT_ERR: 'The operation was stopped',
  NOT_READABLE_ERR: 'The file cannot be read',
  ENCODING_ERR: 'The URL, name or text encoding is not valid',
  NO_MODIFICATION_ALLOWED_ERR: 'It may not be changed',
  SYNTAX_ERR: 'The request is malformed',
  INVALID_MODIFICATION_ERR: 'That change is not possible',
  QUOTA_EXCEEDED_ERR: 'There is not enough space',
  TYPE_MISMATCH_ERR: 'A file is there where a directory was asked for, or the other way round',
  PATH_EXISTS_ERR: 'Something is already there',
};

/** A failed file operation: `code` and `codeName` when the plugin answered a code, otherwise null. */
export class FileError extends PalladError {
  constructor(record, resultStatus) {
    const codeName = Object.keys(FileErrorCode).find((name) => FileErrorCode[name] === record);
    let message = 'The file operation failed';
    if (codeName) message = CODE_TEXTS[codeName] + ' (' + codeName + ')';
    else if (typeof record === 'string' && record) message = record;
    super(message, record, resultStatus);
    this.code = codeName ? record : null;
    this.codeName = codeName || null;
  }
}

/** The file plugin; set `service.name` if config.xml calls it otherwise. */
export const service = new Service('File', (record, resultStatus) => new FileError(record, resultStatus));

/** The type numbers of the two file systems the plugin sets up first. */
export const TEMPORARY = 0;
export const PERSISTENT = 1;

const URL_PREFIX = 'pldfile://localhost/';

export class Entry {
  constructor(record) {
    this.isFile = record.isFile;
    this.isDirectory = record.isDirectory;
    this.name = record.name;
    this.fullPath = record.fullPath;
    this.filesystemName = record.filesystemName;
    this.nativeURL = record.nativeURL;
  }

  /** The "pldfile" URL of the entry, which the web view loads too. */
  toURL() {
    return URL_PREFIX + this.filesystemName + this.fullPath.split('/').map(encodeURIComponent).join('/');
  }

  /** The platform's own URL of the entry ("file://" for local files). */
  toNativeURL() {
    return this.nativeURL;
  }

  getParent() {
    return entryCall('getParent', [this.toURL()]);
  }

  /** Removes a file or an empty directory. */
  remove() {
    return service.call('remove', [this.toURL()]);
  }

  /** Copies the entry into `parent`, under `newName` or its own name. */
  copyTo(parent, newName) {
    return entryCall('copyTo', copyArguments(this, parent, newName));
  }

  /** Moves the entry into `parent`, under `newName` or its own name. */
  moveTo(parent, newName) {
    return entryCall('moveTo', copyArguments(this, parent, newName));
  }

  getMetadata() {
    return service.call('getFileMetadata', [this.toURL()]);
  }

  setMetadata(metadata) {
    return service.call('setMetadata', [this.toURL(), metadata]);
  }
}

// The plugin refuses a name argument that is there but not text, so without
// a name there is no argument.
function copyArguments(entry, parent, newName) {
  const args = [entry.toURL(), parent.toURL()];
  if (newName !== undefined && newName !== null) args.push(newName);
  return args;
}

export class DirectoryEntry extends Entry {
  /** The file at `path` below this directory; `create` makes it, `exclusive` refuses one that exists. */
  getFile(path, options = {}) {
    return entryCall('getFile', [this.toURL(), path, options]);
  }

  /** The directory at `path` below this directory, with the options of getFile. */
  getDirectory(path, options = {}) {
    return entryCall('getDirectory', [this.toURL(), path, options]);
  }

  readEntries() {
    return entriesCall('readEntries', [this.toURL()]);
  }

  /** Removes the directory and everything in it. */
  removeRecursively() {
    return service.call('removeRecursively', [this.toURL()]);
  }
}

// A range reads from `start` up to `end` (exclusive); without an end, or with
// a negative one, to the end of the file.
function rangeArguments({ start = 0, end = -1 } = {}) {
  return [start, end];
}

export class FileEntry extends Entry {
  /** The file's text (UTF-8). */
  readAsText(range) {
    return service.call('readAsText', [this.toURL(), 'UTF-8', ...rangeArguments(range)]);
  }

  /** The file as a "data:" URL with its MIME type. */
  readAsDataURL(range) {
    return service.call('readAsDataURL', [this.toURL(), ...rangeArguments(range)]);
  }

  readAsArrayBuffer(range) {
    return service.call('readAsArrayBuffer', [this.toURL(), ...rangeArguments(range)]);
  }

  /** The file's bytes as a string of character codes 0 to 255. */
  readAsBinaryString(range) {
    return service.call('readAsBinaryString', [this.toURL(), ...rangeArguments(range)]);
  }

  /**
   * Writes text (as UTF-8) or bytes at `position`, making the file if need
   * be. The file then ends with what was written: anything after `position`
   * is replaced. Resolves with the number of bytes written.
   */
  write(data, position = 0) {
    return service.call('write', [this.toURL(), data, position]);
  }

  /** Cuts the file to `size` bytes (or pads it with zeros); resolves with the new size. */
  truncate(size) {
    return service.call('truncate', [this.toURL(), size]);
  }
}

/** The entry a plugin's entry record describes. */
export function toEntry(record) {
  return record.isDirectory ? new DirectoryEntry(record) : new FileEntry(record);
}

function entryCall(action, args) {
  return service.call(action, args).then(toEntry);
}

function entriesCall(action, args) {
  return service.call(action, args).then((records) => records.map(toEntry));
}

/** Every file system, each with its root directory. */
export function fileSystems() {
  return entriesCall('requestAllFileSystems', []).then((roots) => roots.map((root) => ({ name: root.filesystemName, root })));
}

/**
 * The file system of a type number (TEMPORARY, PERSISTENT, ...) or a name
 * ("persistent", "cache", "bundle", ...); `size` is the space the app wants
 * there, in bytes.
 */
export async function requestFileSystem(type, size = 0) {
  const number = typeof type === 'string' ? await typeNumberOf(type) : type;
  const { name, root } = await service.call('requestFileSystem', [number, size]);
  return { name, root: toEntry(root) };
}

// A file system's type number is its place in the list of all of them.
async function typeNumberOf(name) {
  const roots = await service.call('requestAllFileSystems', []);
  const number = roots.findIndex((root) => root.filesystemName === name);
  if (number < 0) throw new FileError(FileErrorCode.NOT_FOUND_ERR);
  return number;
}

/** The entry a "pldfile" or "file" URL names. */
export function resolveURL(url) {
  return entryCall('resolveLocalFileSystemURI', [url]);
}

/** The app's folders as "file" URLs, each ending with "/". */
export function paths() {
  return service.call('requestAllPaths', []);
}

/** The local path of the entry a URL names. */
export function localPath(url) {
  return service.call('_getLocalFilesystemPath', [url]);
}

/** Free bytes on the volume of the app's documents. */
export function freeDiskSpace() {
  return service.call('getFreeDiskSpace', []).then(Number);
}

/** Whether something is at a local path. */
export function fileExists(path) {
  return service.call('testFileExists', [path]).then((found) => found === 1);
}

/** Whether a directory is at a local path. */
export function directoryExists(path) {
  return service.call('testDirectoryExists', [path]).then((found) => found === 1);
}

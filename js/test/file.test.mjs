import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { bytesOf, createPage } from './fake-page.mjs';

const page = createPage();
const file = await import('../src/file.js');
const { DirectoryEntry, FileEntry, FileError, FileErrorCode, toEntry } = file;

function record(fullPath, isDirectory, filesystemName = 'persistent') {
  const name = fullPath.replace(/\/$/, '').split('/').at(-1) || '/';
  return { isFile: !isDirectory, isDirectory, name, fullPath, filesystemName, nativeURL: 'file:///data' + fullPath };
}

const folder = toEntry(record('/my folder/', true));
const note = toEntry(record('/my folder/note #1.txt', false));
const folderURL = 'pldfile://localhost/persistent/my%20folder/';
const noteURL = 'pldfile://localhost/persistent/my%20folder/note%20%231.txt';

afterEach(() => {
  page.native = () => undefined;
});

async function rejection(promise) {
  return promise.then(() => assert.fail('resolved'), (error) => error);
}

test('entries are files or directories with "pldfile" URLs', () => {
  assert.ok(folder instanceof DirectoryEntry);
  assert.ok(note instanceof FileEntry);
  assert.equal(folder.toURL(), folderURL);
  assert.equal(note.toURL(), noteURL);
  assert.equal(note.toNativeURL(), 'file:///data/my folder/note #1.txt');
  assert.equal(toEntry(record('/', true, 'temporary')).toURL(), 'pldfile://localhost/temporary/');
});

test('each action sends its arguments where the plugin reads them', () => {
  const bytes = Uint8Array.from([1, 2, 3]);
  const cases = [
    [() => file.requestFileSystem(file.PERSISTENT, 1024), 'requestFileSystem', [1, 1024]],
    [() => file.requestFileSystem(file.TEMPORARY), 'requestFileSystem', [0, 0]],
    [() => file.fileSystems(), 'requestAllFileSystems', []],
    [() => file.resolveURL('file:///data/a.txt'), 'resolveLocalFileSystemURI', ['file:///data/a.txt']],
    [() => file.paths(), 'requestAllPaths', []],
    [() => file.localPath(noteURL), '_getLocalFilesystemPath', [noteURL]],
    [() => file.freeDiskSpace(), 'getFreeDiskSpace', []],
    [() => file.fileExists('/data/a.txt'), 'testFileExists', ['/data/a.txt']],
    [() => file.directoryExists('/data'), 'testDirectoryExists', ['/data']],
    [() => folder.getFile('a.txt', { create: true, exclusive: true }), 'getFile', [folderURL, 'a.txt', { create: true, exclusive: true }]],
    [() => folder.getFile('a.txt'), 'getFile', [folderURL, 'a.txt', {}]],
    [() => folder.getDirectory('sub', { create: true }), 'getDirectory', [folderURL, 'sub', { create: true }]],
    [() => folder.readEntries(), 'readEntries', [folderURL]],
    [() => folder.removeRecursively(), 'removeRecursively', [folderURL]],
    [() => note.getParent(), 'getParent', [noteURL]],
    [() => note.remove(), 'remove', [noteURL]],
    [() => note.copyTo(folder), 'copyTo', [noteURL, folderURL]],
    [() => note.copyTo(folder, null), 'copyTo', [noteURL, folderURL]],
    [() => note.copyTo(folder, 'copy.txt'), 'copyTo', [noteURL, folderURL, 'copy.txt']],
    [() => note.moveTo(folder, 'moved.txt'), 'moveTo', [noteURL, folderURL, 'moved.txt']],
    [() => note.getMetadata(), 'getFileMetadata', [noteURL]],
    [() => note.setMetadata({ 'com.apple.MobileBackup': true }), 'setMetadata', [noteURL, { 'com.apple.MobileBackup': true }]],
    [() => note.readAsText(), 'readAsText', [noteURL, 'UTF-8', 0, -1]],
    [() => note.readAsText({ start: 2, end: 5 }), 'readAsText', [noteURL, 'UTF-8', 2, 5]],
    [() => note.readAsDataURL({ start: 4 }), 'readAsDataURL', [noteURL, 4, -1]],
    [() => note.readAsArrayBuffer(), 'readAsArrayBuffer', [noteURL, 0, -1]],
    [() => note.readAsBinaryString({ end: 3 }), 'readAsBinaryString', [noteURL, 0, 3]],
    [() => note.write('text'), 'write', [noteURL, 'text', 0]],
    [() => note.write(bytes, 7), 'write', [noteURL, { PLDType: 'ArrayBuffer', data: 'AQID' }, 7]],
    [() => note.truncate(2), 'truncate', [noteURL, 2]],
  ];
  for (const [send, action, args] of cases) {
    send();
    assert.deepEqual(page.lastCommand().slice(1), ['File', action, args], action);
  }
});

test('answers that describe entries become entries', async () => {
  page.native = () => [1, record('/my folder/a.txt', false)];
  const found = await folder.getFile('a.txt');
  assert.ok(found instanceof FileEntry);
  assert.equal(found.toURL(), 'pldfile://localhost/persistent/my%20folder/a.txt');

  page.native = () => [1, [record('/my folder/sub/', true), record('/my folder/a.txt', false)]];
  const listed = await folder.readEntries();
  assert.deepEqual(
    listed.map((entry) => [entry.constructor, entry.name]),
    [
      [DirectoryEntry, 'sub'],
      [FileEntry, 'a.txt'],
    ],
  );

  page.native = () => [1, { name: 'persistent', root: record('/', true) }];
  const { name, root } = await file.requestFileSystem(file.PERSISTENT);
  assert.equal(name, 'persistent');
  assert.ok(root instanceof DirectoryEntry);
});

test('a file system named rather than numbered is found in the list of all of them', async () => {
  const roots = ['temporary', 'persistent', 'assets-library', 'cache'].map((name) => record('/', true, name));
  page.native = ([, , action, args]) =>
    action === 'requestAllFileSystems' ? [1, roots] : [1, { name: roots[args[0]].filesystemName, root: roots[args[0]] }];
  const cache = await file.requestFileSystem('cache', 10);
  assert.deepEqual(page.lastCommand().slice(2), ['requestFileSystem', [3, 10]]);
  assert.equal(cache.root.toURL(), 'pldfile://localhost/cache/');

  const error = await rejection(file.requestFileSystem('elsewhere'));
  assert.ok(error instanceof FileError);
  assert.equal(error.code, FileErrorCode.NOT_FOUND_ERR);

  const all = await file.fileSystems();
  assert.deepEqual(
    all.map((system) => [system.name, system.root.fullPath]),
    roots.map((root) => [root.filesystemName, '/']),
  );
});

test('reads answer text, data URLs, bytes and binary strings', async () => {
  const cases = [
    ['readAsText', 'héllo', (data) => assert.equal(data, 'héllo')],
    ['readAsDataURL', 'data:text/plain;base64,AQID', (data) => assert.equal(data, 'data:text/plain;base64,AQID')],
    ['readAsArrayBuffer', { PLDType: 'ArrayBuffer', data: 'AQL/' }, (data) => assert.deepEqual(bytesOf(data), [1, 2, 255])],
    ['readAsBinaryString', '\u0001\u00ff', (data) => assert.equal(data, '\u0001\u00ff')],
  ];
  for (const [read, message, check] of cases) {
    page.native = () => [1, message];
    check(await note[read]());
  }
});

test('answers of the other actions keep their own shape', async () => {
  const cases = [
    [() => note.write('abc'), 3, 3],
    [() => note.truncate(1), 1, 1],
    [() => note.remove(), null, undefined],
    [() => note.setMetadata({ 'com.apple.MobileBackup': 1 }), null, undefined],
    [() => file.freeDiskSpace(), '123456789012', 123456789012],
    [() => file.fileExists('/data/a'), 1, true],
    [() => file.directoryExists('/data/a'), 0, false],
    [() => file.localPath(noteURL), '/data/note.txt', '/data/note.txt'],
  ];
  for (const [send, message, expected] of cases) {
    page.native = () => [1, message];
    assert.deepEqual(await send(), expected);
  }
  const metadata = { fullPath: '/my folder/note #1.txt', type: 'text/plain', name: 'note #1.txt', size: 3, lastModifiedDate: 1.5e12 };
  page.native = () => [1, metadata];
  assert.deepEqual(await note.getMetadata(), metadata);
});

test('failures reject with a FileError that names the code', async () => {
  const cases = [
    [6, 1, 1, 'NOT_FOUND_ERR'],
    [9, 5, 5, 'ENCODING_ERR'],
    [6, 12, 12, 'PATH_EXISTS_ERR'],
    [9, 'Invalid parameter type', null, null],
    [5, 'getFile not supported for assets-library URLs.', null, null],
    [9, null, null, null],
  ];
  for (const [resultStatus, message, code, codeName] of cases) {
    page.native = () => [resultStatus, message];
    const error = await rejection(note.getParent());
    assert.ok(error instanceof FileError);
    assert.deepEqual([error.code, error.codeName, error.record, error.resultStatus], [code, codeName, message, resultStatus]);
    assert.ok(error.message.length > 0);
    if (typeof message === 'string') assert.equal(error.message, message);
  }
});

test('the service name follows the app configuration', () => {
  file.service.name = 'Files';
  note.remove();
  file.service.name = 'File';
  assert.equal(page.lastCommand()[1], 'Files');
});

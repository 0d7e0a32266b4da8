import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { bytesOf, createPage } from './fake-page.mjs';

const page = createPage();
const http = await import('../src/http.js');
const { FileEntry, toEntry } = await import('../src/file.js');
const { HttpError, ErrorStatus } = http;

const url = 'https://example.org/x';
const id = { requestId: 'r1' };
const entry = toEntry({
  isFile: true,
  isDirectory: false,
  name: 'b.txt',
  fullPath: '/b.txt',
  filesystemName: 'persistent',
  nativeURL: 'file:///data/b.txt',
});
const ok = { status: 200, url, headers: { 'content-type': 'text/plain' } };

afterEach(() => {
  page.native = () => undefined;
});

async function rejection(promise) {
  return promise.then(() => assert.fail('resolved'), (error) => error);
}

test('each action sends its arguments where the plugin reads them', () => {
  const all = { headers: { Accept: 'text/plain' }, timeout: 5, followRedirect: false, responseType: 'json', requestId: 'r2' };
  const pkcs12 = Uint8Array.from([1, 2, 3]);
  const cases = [
    [() => http.get(url, id), 'get', [url, {}, null, null, true, 'text', 'r1']],
    [() => http.delete(url, all), 'delete', [url, { Accept: 'text/plain' }, 5, 5, false, 'json', 'r2']],
    [() => http.head(url, id), 'head', [url, {}, null, null, true, 'text', 'r1']],
    [() => http.options(url, id), 'options', [url, {}, null, null, true, 'text', 'r1']],
    [() => http.request('OPTIONS', url, id), 'options', [url, {}, null, null, true, 'text', 'r1']],
    [() => http.post(url, { a: 1 }, id), 'post', [url, { a: 1 }, 'urlencoded', {}, null, null, true, 'text', 'r1']],
    [() => http.post(url, undefined, id), 'post', [url, null, 'urlencoded', {}, null, null, true, 'text', 'r1']],
    [
      () => http.put(url, [1, { b: null }], { ...all, serializer: 'json' }),
      'put',
      [url, [1, { b: null }], 'json', { Accept: 'text/plain' }, 5, 5, false, 'json', 'r2'],
    ],
    [
      () => http.patch(url, 'héllo', { ...id, serializer: 'utf8' }),
      'patch',
      [url, { text: 'héllo' }, 'utf8', {}, null, null, true, 'text', 'r1'],
    ],
    [
      () => http.post(url, pkcs12, { ...id, serializer: 'raw' }),
      'post',
      [url, { PLDType: 'ArrayBuffer', data: 'AQID' }, 'raw', {}, null, null, true, 'text', 'r1'],
    ],
    [
      () => http.uploadFiles(url, [{ file: 'file:///tmp/a.txt', name: 'a' }, { file: entry, name: 'b' }], all),
      'uploadFiles',
      [url, { Accept: 'text/plain' }, ['file:///tmp/a.txt', 'file:///data/b.txt'], ['a', 'b'], 5, 5, false, 'json', 'r2'],
    ],
    [() => http.downloadFile(url, '/tmp/d.bin', id), 'downloadFile', [url, {}, '/tmp/d.bin', null, null, true, 'r1']],
    [() => http.abort('r1'), 'abort', ['r1']],
    [() => http.setServerTrustMode('pinned'), 'setServerTrustMode', ['pinned']],
    [() => http.setClientAuthMode('none'), 'setClientAuthMode', ['none', null, null, null]],
    [
      () => http.setClientAuthMode('buffer', { pkcs12, passphrase: 'secret' }),
      'setClientAuthMode',
      ['buffer', null, { PLDType: 'ArrayBuffer', data: 'AQID' }, 'secret'],
    ],
  ];
  for (const [send, action, args] of cases) {
    send();
    assert.deepEqual(page.lastCommand().slice(1), ['PalladHttpPlugin', action, args], action);
  }
});

test('a multipart body goes as parallel arrays with each part in Base64', () => {
  http.post(
    url,
    [
      { name: 'note', data: 'hé' },
      { name: 'picture', data: Uint8Array.from([1, 2, 3]), fileName: 'a.png', type: 'image/png' },
      { name: 'blob', data: new ArrayBuffer(1), fileName: 'b.bin' },
    ],
    { ...id, serializer: 'multipart' },
  );
  const [, body, serializer] = page.lastCommand()[3];
  assert.equal(serializer, 'multipart');
  assert.deepEqual(body, {
    buffers: ['aMOp', 'AQID', 'AA=='],
    names: ['note', 'picture', 'blob'],
    fileNames: [null, 'a.png', 'b.bin'],
    types: ['application/octet-stream', 'image/png', 'application/octet-stream'],
  });
});

test('the response data takes the shape of the response type', async () => {
  const cases = [
    ['text', '{"a":1}', (data) => assert.equal(data, '{"a":1}')],
    ['json', '{"a":1}', (data) => assert.deepEqual(data, { a: 1 })],
    ['json', '', (data) => assert.equal(data, null)],
    ['arraybuffer', 'AQID', (data) => assert.deepEqual(bytesOf(data), [1, 2, 3])],
    [
      'blob',
      'AQID',
      async (data) => {
        assert.equal(data.type, 'text/plain');
        assert.deepEqual(bytesOf(await data.arrayBuffer()), [1, 2, 3]);
      },
    ],
  ];
  for (const [responseType, sent, check] of cases) {
    page.native = () => [1, { ...ok, data: sent }];
    const response = await http.get(url, { responseType });
    assert.deepEqual([response.status, response.url, response.headers], [200, url, ok.headers]);
    await check(response.data);
  }
});

test('a HEAD response has no data', async () => {
  page.native = () => [1, ok];
  const response = await http.head(url);
  assert.deepEqual(response, { ...ok, data: undefined });
});

test('a JSON response that does not parse rejects as JSON.parse does', async () => {
  page.native = () => [1, { ...ok, data: '{' }];
  assert.ok((await rejection(http.get(url, { responseType: 'json' }))) instanceof SyntaxError);
});

test('a download resolves with the saved file as an entry', async () => {
  const file = { ...entry, nativeURL: 'file:///data/d.bin', name: 'd.bin', fullPath: '/d.bin' };
  page.native = () => [1, { ...ok, file }];
  const download = await http.downloadFile(url, '/data/d.bin');
  assert.ok(download.file instanceof FileEntry);
  assert.equal(download.file.toURL(), 'pldfile://localhost/persistent/d.bin');
  assert.deepEqual([download.status, download.url, download.headers], [200, url, ok.headers]);
});

test('the settings actions answer nothing and abort answers whether it stopped a request', async () => {
  page.native = () => [1, null];
  assert.equal(await http.setServerTrustMode('nocheck'), undefined);
  page.native = () => [1, { aborted: true }];
  assert.equal(await http.abort('r1'), true);
});

test('failures reject with an HttpError that keeps the record', async () => {
  const cases = [
    [9, { ...ok, status: 404, error: 'Not here' }, 'HTTP 404', 404],
    [9, { status: -3, error: 'Could not resolve host' }, 'Could not resolve host', ErrorStatus.HOST_NOT_FOUND],
    [9, { ...ok, error: 'The response could not be decoded.' }, 'The response could not be decoded.', 200],
    [9, { ...ok, status: -1, error: 'The response was too large' }, 'The response was too large', ErrorStatus.FAILED],
    [9, { status: 500, error: 'Could not add file to post body.' }, 'Could not add file to post body.', 500],
    [9, 'The plugin result could not be encoded.', 'The plugin result could not be encoded.', ErrorStatus.FAILED],
  ];
  for (const [resultStatus, record, message, status] of cases) {
    page.native = () => [resultStatus, record];
    const error = await rejection(http.get(url));
    assert.ok(error instanceof HttpError);
    assert.deepEqual([error.message, error.status, error.record, error.resultStatus], [message, status, record, 9]);
    if (typeof record === 'object') assert.deepEqual([error.url, error.headers, error.error], [record.url, record.headers, record.error]);
  }
});

test('a signal aborts its request by the request id', async () => {
  const controller = new AbortController();
  const pending = http.get(url, { signal: controller.signal });
  const [request] = page.commands.slice(-1);
  const requestId = request[3].at(-1);
  page.native = (command) => (command[2] === 'abort' ? [1, { aborted: true }] : undefined);
  controller.abort();
  assert.deepEqual(page.lastCommand().slice(2), ['abort', [requestId]]);
  page.answer(request, 9, { status: -8, error: 'Request was aborted' });
  const error = await rejection(pending);
  assert.equal(error.status, ErrorStatus.ABORTED);
});

test('a signal no longer aborts a request that has ended', async () => {
  const controller = new AbortController();
  page.native = () => [1, { ...ok, data: '' }];
  await http.get(url, { signal: controller.signal });
  const posted = page.commands.length;
  controller.abort();
  assert.equal(page.commands.length, posted);
});

test('a request whose signal has already aborted is never sent', async () => {
  const posted = page.commands.length;
  const error = await rejection(http.get(url, { signal: AbortSignal.abort() }));
  assert.ok(error instanceof HttpError);
  assert.equal(error.status, ErrorStatus.ABORTED);
  assert.equal(page.commands.length, posted);
});

test('requests without an id get one of their own', () => {
  http.get(url);
  http.post(url, {});
  const [first, second] = page.commands.slice(-2).map((command) => command[3].at(-1));
  assert.equal(typeof first, 'string');
  assert.notEqual(first, second);
});

test('an unknown method, serializer or response type is refused before anything is sent', async () => {
  const posted = page.commands.length;
  for (const attempt of [
    () => http.request('TRACE', url),
    () => http.post(url, {}, { serializer: 'xml' }),
    () => http.get(url, { responseType: 'document' }),
  ]) {
    assert.ok((await rejection(attempt())) instanceof TypeError);
  }
  assert.equal(page.commands.length, posted);
});

test('the service name follows the app configuration', () => {
  http.service.name = 'Http';
  http.get(url);
  http.service.name = 'PalladHttpPlugin';
  assert.equal(page.lastCommand()[1], 'Http');
});

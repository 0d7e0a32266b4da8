import assert from 'node:assert/strict';
import { test } from 'node:test';
import { bytesOf, createPage } from './fake-page.mjs';

const page = createPage();
const { PalladError, Service, base64ToArrayBuffer, bytesToBase64 } = await import('../src/bridge.js');
const exec = pallad.require('pallad/exec');
const echo = new Service('Echo');

test('a command is posted as the JSON text of [callbackId, service, action, args]', () => {
  echo.call('greet', ['Ada', { b: 1, a: 2 }]);
  const body = page.posted.at(-1);
  assert.equal(typeof body, 'string');
  const [callbackId, service, action, args] = JSON.parse(body);
  assert.match(callbackId, /^Echo\d+$/);
  assert.deepEqual([service, action], ['Echo', 'greet']);
  // The text keeps the page's key order.
  assert.equal(JSON.stringify(args), '["Ada",{"b":1,"a":2}]');
});

test('a command nobody waits for has no callback id', () => {
  echo.send('log', ['line']);
  assert.deepEqual(page.lastCommand(), [null, 'Echo', 'log', ['line']]);
});

test('byte arguments travel as Base64 and only the bytes a view covers are sent', () => {
  const whole = Uint8Array.from([9, 1, 2, 3, 9]);
  const cases = [
    [whole.buffer.slice(1, 4), 'AQID'],
    [whole.subarray(1, 4), 'AQID'],
    [new DataView(whole.buffer, 1, 3), 'AQID'],
    [new ArrayBuffer(0), ''],
  ];
  for (const [bytes, base64] of cases) {
    echo.send('bytes', [bytes, 'text']);
    assert.deepEqual(page.lastCommand()[3], [{ PLDType: 'ArrayBuffer', data: base64 }, 'text']);
  }
});

test('Base64 conversion holds for buffers longer than one conversion chunk', () => {
  const bytes = Uint8Array.from({ length: 100003 }, (_, i) => (i * 7) % 256);
  const text = bytesToBase64(bytes);
  assert.equal(text, Buffer.from(bytes).toString('base64'));
  assert.deepEqual(new Uint8Array(base64ToArrayBuffer(text)), bytes);
});

test('answers are decoded: byte buffers and multi-part messages', async () => {
  page.native = () => [1, { PLDType: 'MultiPart', messages: ['text', { PLDType: 'ArrayBuffer', data: 'AQID' }, 7] }];
  const [text, buffer, number] = await echo.call('parts', []);
  assert.equal(text, 'text');
  assert.ok(buffer instanceof ArrayBuffer);
  assert.deepEqual(bytesOf(buffer), [1, 2, 3]);
  assert.equal(number, 7);
  page.native = () => undefined;
});

test('a call resolves with the message, and with undefined when there is none', async () => {
  for (const [message, expected] of [['hello', 'hello'], [{ a: [1] }, { a: [1] }], [0, 0], [null, undefined]]) {
    page.native = () => [1, message];
    assert.deepEqual(await echo.call('any', []), expected);
  }
  page.native = () => undefined;
});

test('a failure rejects with a PalladError that keeps the record and the status', async () => {
  const cases = [
    [9, 'The plugin result could not be encoded.', 'The plugin result could not be encoded.'],
    [6, { code: 3 }, 'Echo.fail failed'],
    [2, null, 'Echo.fail: Class not found'],
  ];
  for (const [status, record, message] of cases) {
    page.native = () => [status, record];
    const error = await echo.call('fail', []).then(assert.fail, (e) => e);
    assert.ok(error instanceof PalladError);
    assert.equal(error.name, 'PalladError');
    assert.deepEqual(
      [error.message, error.record, error.resultStatus, error.service, error.action],
      [message, record, status, 'Echo', 'fail'],
    );
  }
  page.native = () => undefined;
});

// The native side answers a feature or an action the app lacks; a module's
// own kind of error is for its plugin's answers.
test('a call to a feature or an action the app does not have rejects at once with a PalladError naming both', async () => {
  class OwnError extends PalladError {}
  const own = new Service('Own', (record, resultStatus) => new OwnError('own: ' + record, record, resultStatus));
  const cases = [
    [2, 'Class not found: Own', 'Own.shine: Class not found: Own'],
    [7, 'Invalid action: shine', 'Own.shine: Invalid action: shine'],
  ];
  for (const [status, record, message] of cases) {
    page.native = () => [status, record];
    const called = await own.call('shine', [1]).then(assert.fail, (e) => e);
    page.native = () => undefined;
    const streamed = new Promise((resolve) => own.subscribe('shine', [], assert.fail, resolve));
    page.answer(page.lastCommand(), status, record);
    for (const error of [called, await streamed]) {
      assert.ok(error instanceof PalladError && !(error instanceof OwnError));
      assert.deepEqual(
        [error.message, error.record, error.resultStatus, error.service, error.action],
        [message, record, status, 'Own', 'shine'],
      );
    }
  }
  // The plugin's own failures still make its kind of error, naming the call.
  page.native = () => [9, 'dim'];
  const error = await own.call('shine', []).then(assert.fail, (e) => e);
  page.native = () => undefined;
  assert.ok(error instanceof OwnError);
  assert.deepEqual([error.message, error.service, error.action], ['own: dim', 'Own', 'shine']);
});

test('a service uses the name it has when it is called', () => {
  const service = new Service('Default');
  service.name = 'Renamed';
  service.send('act', []);
  assert.equal(page.lastCommand()[1], 'Renamed');
});

test('a subscription gets each message until the plugin ends it', () => {
  const got = [];
  const errors = [];
  echo.subscribe('watch', [], (message) => got.push(message), (error) => errors.push(error));
  const command = page.lastCommand();
  page.answer(command, 0, null, true);
  page.answer(command, 1, 'first', true);
  page.answer(command, 9, 'hiccup', true);
  page.answer(command, 1, { PLDType: 'ArrayBuffer', data: 'AQ==' }, false);
  page.answer(command, 1, 'after the end', true);
  assert.equal(got[0], 'first');
  assert.deepEqual(bytesOf(got[1]), [1]);
  assert.equal(got.length, 2);
  assert.deepEqual(
    errors.map((error) => [error instanceof PalladError, error.record]),
    [[true, 'hiccup']],
  );
});

test('a stopped subscription gets nothing more', () => {
  const got = [];
  const stop = echo.subscribe('watch', [], (message) => got.push(message));
  const command = page.lastCommand();
  page.answer(command, 1, 'one', true);
  stop();
  page.answer(command, 1, 'two', true);
  page.answer(command, 9, 'failure', true);
  assert.deepEqual(got, ['one']);
});

test('exec answers a callback that the native side keeps more than once, and forgets it after the last', () => {
  const got = [];
  exec((message) => got.push(message), null, 'Echo', 'many', []);
  const command = page.lastCommand();
  page.answer(command, 1, 'a', true);
  page.answer(command, 1, 'b', false);
  page.answer(command, 1, 'c', false);
  assert.deepEqual(got, ['a', 'b']);
});

test('Base64 is decoded by the engine where it can, with the same bytes', () => {
  const text = bytesToBase64(new Uint8Array([0, 1, 2, 254, 255]));
  const slow = bytesOf(base64ToArrayBuffer(text));
  let used = 0;
  Uint8Array.fromBase64 = (given) => {
    used++;
    return new Uint8Array([...atob(given)].map((c) => c.charCodeAt(0)));
  };
  try {
    assert.deepEqual(bytesOf(base64ToArrayBuffer(text)), slow);
    assert.equal(used, 1);
  } finally {
    delete Uint8Array.fromBase64;
  }
  assert.deepEqual(slow, [0, 1, 2, 254, 255]);
});

test('a call is forgotten after its answer even when the plugin keeps every callback', async () => {
  const got = [];
  const answered = echo.call('kept', []).then((message) => got.push(message));
  const command = page.lastCommand();
  page.answer(command, 1, 'first', true);
  await answered;
  // A later answer under the same id finds nothing: the callback is gone.
  page.answer(command, 1, 'second', true);
  exec((message) => got.push('stream ' + message), null, 'Echo', 'stream', []);
  page.answer(page.lastCommand(), 1, 'x', true);
  page.answer(page.lastCommand(), 1, 'y', true);
  assert.deepEqual(got, ['first', 'stream x', 'stream y']);
});

test('the page says what it takes beyond the plain wire format', () => {
  const said = JSON.parse(page.features.at(-1));
  assert.deepEqual(said, ['resultBatches', 'byteResults']);
});

test('bytes given by reference are fetched once, and later answers wait for them in order', async () => {
  const fetched = [];
  const served = { 'app://localhost/_pallad_bytes_/t1': new Uint8Array([1, 2, 3]).buffer };
  // What the bridge throws again on a turn of its own is caught here.
  const uncaught = [];
  const realTimeout = globalThis.setTimeout;
  globalThis.setTimeout = (run, ms) =>
    realTimeout(() => {
      try {
        run();
      } catch (error) {
        uncaught.push(error.message);
      }
    }, ms);
  // Like the app scheme, it answers only requests with the page script's field.
  globalThis.fetch = async (url, init) => {
    fetched.push(url);
    if (init?.headers?.['Pallad-Byte-Result'] !== '1') return { ok: false, status: 403 };
    const body = served[url];
    delete served[url];
    return body ? { ok: true, arrayBuffer: async () => body } : { ok: false, status: 404 };
  };
  try {
    const heard = [];
    exec((message) => heard.push(['bytes', bytesOf(message)]), null, 'Echo', 'read', []);
    const bytesCommand = page.lastCommand();
    exec((message) => heard.push(['stream', message]), null, 'Echo', 'stream', []);
    const streamCommand = page.lastCommand();
    exec(() => { throw new Error('a careless callback'); }, null, 'Echo', 'careless', []);
    const carelessCommand = page.lastCommand();
    let failed = null;
    exec(null, (message) => { failed = message; }, 'Echo', 'gone', []);
    const goneCommand = page.lastCommand();
    const settled = new Promise((resolve) => exec(resolve, null, 'Echo', 'last', []));
    const lastCommand = page.lastCommand();

    page.answer(bytesCommand, 1, { PLDType: 'ArrayBufferURL', url: 'app://localhost/_pallad_bytes_/t1', byteLength: 3 });
    page.answer(streamCommand, 1, 'after the bytes', true);
    assert.deepEqual(heard, []);
    page.answer(carelessCommand, 1, 'x');
    page.answer(goneCommand, 1, { PLDType: 'ArrayBufferURL', url: 'app://localhost/_pallad_bytes_/t1', byteLength: 3 });
    page.answer(lastCommand, 1, 'done');
    await settled;
    assert.deepEqual(heard, [['bytes', [1, 2, 3]], ['stream', 'after the bytes']]);
    assert.equal(failed, 'The result could not be fetched.');
    assert.deepEqual(fetched, ['app://localhost/_pallad_bytes_/t1', 'app://localhost/_pallad_bytes_/t1']);
    // Nothing waits any more: the next answer arrives at once.
    await new Promise((resolve) => realTimeout(resolve, 0));
    page.answer(streamCommand, 1, 'at once', true);
    assert.deepEqual(heard.at(-1), ['stream', 'at once']);
    // The careless callback's error surfaced on a turn of its own.
    await new Promise((resolve) => realTimeout(resolve, 5));
    assert.deepEqual(uncaught, ['a careless callback']);
  } finally {
    delete globalThis.fetch;
    globalThis.setTimeout = realTimeout;
  }
});

test('the native side finds its entry points on the page', () => {
  assert.equal(typeof exec.nativeCallback, 'function');
  assert.equal(exec.nativeFetchMessages(), undefined);
  let ran = false;
  exec.nativeEvalAndFetch(() => (ran = true));
  assert.ok(ran);

  const events = [];
  document.addEventListener('custom', (event) => events.push(['document', event.type, event.detail]));
  window.addEventListener('other', (event) => events.push(['window', event.type, event.detail]));
  pallad.fireDocumentEvent('custom', { detail: 1 });
  pallad.fireWindowEvent('other', { detail: 2 });
  assert.deepEqual(events, [
    ['document', 'custom', 1],
    ['window', 'other', 2],
  ]);
});

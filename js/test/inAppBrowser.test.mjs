import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { createPage } from './fake-page.mjs';

const page = createPage();
const { PalladError } = await import('../src/bridge.js');
const inAppBrowser = await import('../src/inAppBrowser.js');

afterEach(() => {
  page.native = () => undefined;
});

const OK = 1;
const ERROR = 9;
const JSON_ERROR = 8;

// Sends on an open's callback as the native side does: kept, except "exit".
function event(command, record, status = OK) {
  page.answer(command, status, record, record?.type !== 'exit');
}

// Opens a browser and answers its open as the plugin accepts one.
async function accepted(...args) {
  const browser = inAppBrowser.open('https://example.org/', ...args);
  const command = page.lastCommand();
  event(command, null);
  await browser.ready;
  return { browser, command };
}

function record(browser, types) {
  const heard = [];
  for (const type of types) browser.on(type, (event) => heard.push(event));
  return heard;
}

test('open sends the url, the target and the options as one text', () => {
  const cases = [
    [[], ['https://example.org/', '_blank', '']],
    [['_system'], ['https://example.org/', '_system', '']],
    [['_blank', 'location=no,toolbarposition=top,beforeload=get'], ['https://example.org/', '_blank', 'location=no,toolbarposition=top,beforeload=get']],
    [['_blank', null], ['https://example.org/', '_blank', '']],
    [
      ['x', { location: false, toolbar: true, closebuttoncaption: 'Done Now', toolbarposition: 'top', beforeload: 'post' }],
      ['https://example.org/', 'x', 'location=no,toolbar=yes,closebuttoncaption=Done Now,toolbarposition=top,beforeload=post'],
    ],
    [['_blank', { hidden: undefined, beforeload: true, toolbarcolor: '#ff0000', lefttoright: null }], ['https://example.org/', '_blank', 'beforeload=yes,toolbarcolor=#ff0000']],
    [['_blank', { closebuttoncaption: 42 }], ['https://example.org/', '_blank', 'closebuttoncaption=42']],
  ];
  for (const [args, sent] of cases) {
    inAppBrowser.open('https://example.org/', ...args);
    assert.deepEqual(page.lastCommand().slice(1), ['InAppBrowser', 'open', sent], JSON.stringify(args));
  }
});

test('options that cannot travel as "key=value" text throw a TypeError and send nothing', () => {
  const refused = [
    { closebuttoncaption: 'Done, now' },
    { closebuttoncaption: 'a=b' },
    { 'location=no,hidden': true },
    { toolbarcolor: ['#ff0000'] },
    42,
  ];
  const before = page.commands.length;
  for (const options of refused) {
    assert.throws(() => inAppBrowser.open('https://example.org/', '_blank', options), TypeError, JSON.stringify(options));
  }
  assert.equal(page.commands.length, before);
});

test('events reach the listeners of their type until "exit", which ends them', async () => {
  const { browser, command } = await accepted();
  const heard = record(browser, ['loadstart', 'loadstop', 'beforeload', 'message', 'exit']);
  const errors = record(browser, ['loaderror']);
  const stopped = [];
  const stop = browser.on('loadstop', () => stopped.push('called'));
  stop();
  assert.throws(() => browser.on('load', () => {}), TypeError);

  event(command, { type: 'loadstart', url: 'https://example.org/a' });
  event(command, { type: 'loaderror', url: 'https://example.org/a', code: -1003, message: 'not found' }, ERROR);
  event(command, { type: 'loaderror', url: 'https://example.org/form', code: '-1', message: 'held back' }, ERROR);
  event(command, { type: 'beforeload', url: 'https://example.org/b' });
  event(command, { type: 'message', data: { items: [1, 'two'] } });
  event(command, { type: 'unknown' });
  event(command, { type: 'loadstop', url: 'https://example.org/b' });
  // Kept on purpose: the module itself stops listening at "exit".
  page.answer(command, OK, { type: 'exit' }, true);
  event(command, { type: 'loadstart', url: 'https://example.org/late' });
  browser.on('loadstart', (late) => heard.push(late));
  event(command, { type: 'loadstart', url: 'https://example.org/later' });
  await browser.closed;

  assert.deepEqual(heard, [
    { type: 'loadstart', url: 'https://example.org/a' },
    { type: 'beforeload', url: 'https://example.org/b' },
    { type: 'message', data: { items: [1, 'two'] } },
    { type: 'loadstop', url: 'https://example.org/b' },
    { type: 'exit' },
  ]);
  assert.deepEqual(errors, [
    { type: 'loaderror', url: 'https://example.org/a', code: -1003, message: 'not found' },
    { type: 'loaderror', url: 'https://example.org/form', code: -1, message: 'held back' },
  ]);
  assert.deepEqual(stopped, []);
});

test('a newer accepted open takes the events over; a refused one does not', async () => {
  const { browser: first, command: firstCommand } = await accepted();
  const firstHeard = record(first, ['loadstart', 'exit']);
  let firstClosed = false;
  first.closed.then(() => (firstClosed = true));

  const second = inAppBrowser.open('https://example.org/second');
  const secondCommand = page.lastCommand();
  // Sent before the plugin took the newer open.
  event(firstCommand, { type: 'loadstart', url: 'https://example.org/' });
  event(secondCommand, null);
  await second.ready;
  const secondHeard = record(second, ['loadstart', 'exit']);
  event(firstCommand, { type: 'loadstart', url: 'https://example.org/stale' });
  event(secondCommand, { type: 'loadstart', url: 'https://example.org/second' });

  page.native = () => [ERROR, 'incorrect number of arguments'];
  const refused = inAppBrowser.open();
  assert.deepEqual(page.lastCommand().slice(1), ['InAppBrowser', 'open', [null, '_blank', '']]);
  await assert.rejects(refused.ready, (error) => error instanceof PalladError && error.message === 'incorrect number of arguments');
  await refused.closed;

  // The old Browser still drives the one native browser.
  first.hide();
  first.close();
  assert.deepEqual(
    page.commands.slice(-2).map(([, ...sent]) => sent),
    [
      ['InAppBrowser', 'hide', []],
      ['InAppBrowser', 'close', []],
    ],
  );
  await Promise.resolve();
  assert.equal(firstClosed, false);
  event(secondCommand, { type: 'exit' });
  await first.closed;
  assert.deepEqual(firstHeard, [{ type: 'loadstart', url: 'https://example.org/' }]);
  assert.deepEqual(secondHeard, [{ type: 'loadstart', url: 'https://example.org/second' }, { type: 'exit' }]);
});

test('injections resolve with the script value or nothing; show and loadAfterBeforeload go unanswered', async () => {
  const { browser } = await accepted();
  page.native = ([, , action]) => [OK, action === 'injectScriptCode' ? [2] : []];
  assert.equal(await browser.executeScript({ code: '1+1' }), 2);
  assert.deepEqual(page.lastCommand().slice(1), ['InAppBrowser', 'injectScriptCode', ['1+1']]);
  assert.equal(await browser.executeScript({ file: 'https://example.org/a.js' }), undefined);
  assert.deepEqual(page.lastCommand().slice(1), ['InAppBrowser', 'injectScriptFile', ['https://example.org/a.js']]);
  assert.equal(await browser.insertCSS({ code: 'body { color: red }' }), undefined);
  assert.deepEqual(page.lastCommand().slice(1), ['InAppBrowser', 'injectStyleCode', ['body { color: red }']]);
  assert.equal(await browser.insertCSS({ file: 'https://example.org/a.css' }), undefined);
  assert.deepEqual(page.lastCommand().slice(1), ['InAppBrowser', 'injectStyleFile', ['https://example.org/a.css']]);
  browser.show();
  browser.loadAfterBeforeload('https://example.org/held');
  assert.deepEqual(
    page.commands.slice(-2).map(([callbackId, ...sent]) => [callbackId, ...sent]),
    [
      [null, 'InAppBrowser', 'show', []],
      [null, 'InAppBrowser', 'loadAfterBeforeload', ['https://example.org/held']],
    ],
  );
});

test('executeScript rejects with the script error, a value without JSON, or a bad request', async () => {
  const { browser } = await accepted();
  page.native = () => [ERROR, "ReferenceError: Can't find variable: nope"];
  await assert.rejects(browser.executeScript({ code: 'nope' }), (error) => {
    assert.ok(error instanceof PalladError);
    assert.equal(error.message, "ReferenceError: Can't find variable: nope");
    return true;
  });
  page.native = () => [JSON_ERROR, null];
  await assert.rejects(browser.executeScript({ code: 'window' }), (error) => {
    assert.ok(error instanceof PalladError);
    assert.equal(error.message, "The script's value cannot be sent as JSON");
    assert.equal(error.resultStatus, JSON_ERROR);
    return true;
  });
  const sent = page.commands.length;
  for (const source of [{}, { code: 'a', file: 'b' }, { code: 1 }, undefined]) {
    await assert.rejects(browser.executeScript(source), TypeError);
    await assert.rejects(browser.insertCSS(source), TypeError);
  }
  assert.equal(page.commands.length, sent);
});

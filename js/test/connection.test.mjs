// The connection module keeps one subscription for the page, so every test
// loads the bundled script into a fresh page.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createPage, loadBundle } from './fake-page.mjs';

function freshPage() {
  const page = createPage();
  loadBundle();
  return { page, connection: pallad.plugins.connection };
}

// Answers the subscription as the native side does: with keepCallback set.
function report(page, command, type) {
  page.answer(command, 1, type, true);
}

test('one native subscription serves every type() and listener', async () => {
  const { page, connection } = freshPage();
  const early = [connection.type(), connection.type()];
  connection.onChange(() => {});
  connection.onChange(() => {});
  assert.equal(page.commands.length, 1);
  const [callbackId, ...command] = page.commands[0];
  assert.notEqual(callbackId, null);
  assert.deepEqual(command, ['Connection', 'getConnectionInfo', []]);

  report(page, page.commands[0], 'wifi');
  assert.deepEqual(await Promise.all(early), ['wifi', 'wifi']);
  report(page, page.commands[0], '3g');
  assert.equal(await connection.type(), '3g');
  assert.equal(page.commands.length, 1);
});

test('listeners hear only changes, each once, until they stop', () => {
  const { page, connection } = freshPage();
  const first = [];
  const second = [];
  const stopFirst = connection.onChange((type) => first.push(type));
  connection.onChange((type) => second.push(type));
  for (const type of ['wifi', 'wifi', '4g', '4g', 'none']) report(page, page.commands[0], type);
  stopFirst();
  for (const type of ['none', 'ethernet']) report(page, page.commands[0], type);
  assert.deepEqual(first, ['4g', 'none']);
  assert.deepEqual(second, ['4g', 'none', 'ethernet']);
});

test('a failure rejects waiting type() calls, and the next use subscribes anew', async () => {
  const { page, connection } = freshPage();
  const changes = [];
  connection.onChange((type) => changes.push(type));
  report(page, page.commands[0], 'wifi');
  const { PalladError } = pallad.require('pallad/bridge');

  // A failure also makes the type known so far stale.
  page.answer(page.commands[0], 9, 'Network monitor unavailable', true);
  const waiting = connection.type();
  assert.equal(page.commands.length, 2);
  page.answer(page.commands[1], 9, 'Network monitor unavailable');
  const error = await waiting.then(assert.fail, (e) => e);
  assert.ok(error instanceof PalladError);
  assert.equal(error.message, 'Network monitor unavailable');

  const again = connection.type();
  assert.equal(page.commands.length, 3);
  // The given-up subscriptions are not heard any more.
  report(page, page.commands[0], 'none');
  report(page, page.commands[2], 'ethernet');
  assert.equal(await again, 'ethernet');
  // Compared with the last type seen before the failure.
  assert.deepEqual(changes, ['ethernet']);
});

test('mobile networks are told apart from the rest', () => {
  const { connection } = freshPage();
  const cases = [
    ['2g', true],
    ['3g', true],
    ['4g', true],
    ['cellular', true],
    ['wifi', false],
    ['ethernet', false],
    ['none', false],
    ['unknown', false],
  ];
  for (const [type, cellular] of cases) assert.equal(connection.isCellular(type), cellular, type);
});

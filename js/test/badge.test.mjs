import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { createPage } from './fake-page.mjs';

const page = createPage();
const { PalladError } = await import('../src/bridge.js');
const badge = await import('../src/badge.js');

afterEach(() => {
  page.native = () => undefined;
});

// A badge plugin that keeps its number as the native side does.
function nativeBadge(number) {
  const plugin = {
    number,
    answer([, , action, args]) {
      if (action === 'set') plugin.number = Math.min(Math.max(Math.trunc(Number(args[0])), 0), 2147483647);
      if (action === 'clear') plugin.number = 0;
      return [1, plugin.number];
    },
  };
  page.native = plugin.answer;
  return plugin;
}

test('each action sends its arguments and resolves the plugin answer', async () => {
  const cases = [
    [() => badge.get(), 'get', [], 4, 4],
    [() => badge.set(7), 'set', [7], 7, 7],
    [() => badge.clear(), 'clear', [], 0, 0],
    [() => badge.isSupported(), 'check', [], true, true],
    [() => badge.requestPermission(), 'request', [], false, false],
    [() => badge.loadConfig(), 'load', [], { sound: true, steps: [1, 2] }, { sound: true, steps: [1, 2] }],
    [() => badge.loadConfig(), 'load', [], null, null],
  ];
  for (const [run, action, args, message, expected] of cases) {
    page.native = () => [1, message];
    assert.deepEqual(await run(), expected, action);
    const [callbackId, ...command] = page.lastCommand();
    assert.notEqual(callbackId, null);
    assert.deepEqual(command, ['Badge', action, args]);
  }
});

test('saveConfig is sent without waiting for an answer', () => {
  assert.equal(badge.saveConfig({ sound: false }), undefined);
  assert.deepEqual(page.lastCommand(), [null, 'Badge', 'save', [{ sound: false }]]);
});

test('quick changes each take effect, in the order they were made', async () => {
  const plugin = nativeBadge(1);
  const results = await Promise.all([
    badge.increase(),
    badge.increase(),
    badge.decrease(5),
    badge.set(10),
    badge.increase(2),
    badge.get(),
    badge.clear(),
    badge.decrease(),
  ]);
  assert.deepEqual(results, [2, 3, 0, 10, 12, 12, 0, 0]);
  assert.equal(plugin.number, 0);
});

test('a value that is not a finite number is refused with a TypeError before sending', async () => {
  nativeBadge(3);
  const sent = page.commands.length;
  const refused = [
    () => badge.set(NaN),
    () => badge.set(Infinity),
    () => badge.set('3'),
    () => badge.set(null),
    () => badge.set(undefined),
    () => badge.increase('2'),
    () => badge.decrease(-Infinity),
  ];
  for (const run of refused) await assert.rejects(run(), TypeError);
  assert.equal(page.commands.length, sent);
  assert.equal(await badge.increase(), 4);
});

test('a failure rejects with a PalladError and later changes still run', async () => {
  page.native = ([, , action]) => (action === 'get' ? [9, 'Badge service unavailable'] : [1, 5]);
  const failed = badge.increase();
  const next = badge.set(5);
  const error = await failed.then(assert.fail, (e) => e);
  assert.ok(error instanceof PalladError);
  assert.equal(error.message, 'Badge service unavailable');
  assert.equal(await next, 5);
  assert.deepEqual(page.lastCommand().slice(1), ['Badge', 'set', [5]]);
});

// The status-bar module keeps one event channel for the page, so every test
// loads the bundled script into a fresh page.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createPage, loadBundle } from './fake-page.mjs';

function freshPage() {
  const page = createPage();
  loadBundle();
  return { page, statusBar: pallad.plugins.statusBar };
}

// Sends an event on the channel as the native side does: with keepCallback set.
function event(page, command, message) {
  page.answer(command, 1, message, true);
}

test('one _ready channel serves every listener, telling taps from visibility', () => {
  const { page, statusBar } = freshPage();
  const taps = [];
  const shown = [];
  const stopTaps = statusBar.onTap((...args) => taps.push(args));
  statusBar.onVisibilityChange((visible) => shown.push(visible));
  statusBar.onTap(() => taps.push('second'));
  assert.equal(page.commands.length, 1);
  const [callbackId, ...command] = page.commands[0];
  assert.notEqual(callbackId, null);
  assert.deepEqual(command, ['StatusBar', '_ready', []]);

  event(page, page.commands[0], true);
  event(page, page.commands[0], { type: 'tap' });
  event(page, page.commands[0], { type: 'scroll' });
  event(page, page.commands[0], false);
  stopTaps();
  event(page, page.commands[0], { type: 'tap' });
  assert.deepEqual(taps, [[], 'second', 'second']);
  assert.deepEqual(shown, [true, false]);
  assert.equal(statusBar.isVisible(), false);
  assert.equal(page.commands.length, 1);
});

test('the actions go to the plugin unanswered, after the channel opens', () => {
  const { page, statusBar } = freshPage();
  statusBar.overlaysWebView(0);
  statusBar.styleDefault();
  statusBar.styleLightContent();
  statusBar.backgroundColorByHexString('#336699');
  statusBar.backgroundColorByName('red');
  statusBar.hide();
  assert.equal(statusBar.isVisible(), false);
  statusBar.show();
  assert.equal(statusBar.isVisible(), true);
  assert.deepEqual(
    page.commands.map(([, ...command]) => command),
    [
      ['StatusBar', '_ready', []],
      ['StatusBar', 'overlaysWebView', [false]],
      ['StatusBar', 'styleDefault', []],
      ['StatusBar', 'styleLightContent', []],
      ['StatusBar', 'backgroundColorByHexString', ['#336699']],
      ['StatusBar', 'backgroundColorByName', ['red']],
      ['StatusBar', 'hide', []],
      ['StatusBar', 'show', []],
    ],
  );
});

test('a failed channel is given up and the next use opens another', () => {
  const { page, statusBar } = freshPage();
  const taps = [];
  statusBar.onTap(() => taps.push('tap'));
  page.answer(page.commands[0], 9, 'Class not found');
  statusBar.isVisible();
  assert.equal(page.commands.length, 2);
  assert.equal(page.commands[1][2], '_ready');
  event(page, page.commands[1], { type: 'tap' });
  assert.deepEqual(taps, ['tap']);
});

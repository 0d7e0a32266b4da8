// The keyboard module against the scripts the native side evaluates in the
// page, byte for byte as it sends them.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createPage, loadBundle } from './fake-page.mjs';

const SHOWN = [
  "pallad.plugins.Keyboard.isVisible = true; pallad.fireWindowEvent('native.keyboardshow', { 'keyboardHeight': 0 }); ",
  "pallad.fireWindowEvent('native.showkeyboard', { 'keyboardHeight': 0 }); ",
];
const HIDDEN = [
  "pallad.plugins.Keyboard.isVisible = false; pallad.fireWindowEvent('native.keyboardhide'); ",
  "pallad.fireWindowEvent('native.hidekeyboard'); ",
];

function freshPage() {
  const page = createPage();
  loadBundle();
  return { page, keyboard: pallad.plugins.keyboard };
}

function evaluateAll(page, scripts) {
  for (const script of scripts) page.evaluate(script);
}

test('the native scripts set the state the module reads and reach its listeners with the height', () => {
  const { page, keyboard } = freshPage();
  assert.equal(pallad.plugins.Keyboard, keyboard.Keyboard);
  assert.equal(keyboard.isVisible(), false);
  const heard = [];
  const stopShow = keyboard.onShow((...args) => heard.push(['show', ...args]));
  keyboard.onHide((...args) => heard.push(['hide', ...args]));
  const legacy = [];
  addEventListener('native.showkeyboard', (event) => legacy.push(['showkeyboard', event.keyboardHeight]));
  addEventListener('native.hidekeyboard', () => legacy.push(['hidekeyboard']));

  evaluateAll(page, SHOWN);
  assert.equal(keyboard.isVisible(), true);
  evaluateAll(page, HIDDEN);
  assert.equal(keyboard.isVisible(), false);
  stopShow();
  evaluateAll(page, SHOWN);
  assert.equal(keyboard.isVisible(), true);

  assert.deepEqual(heard, [['show', 0], ['hide']]);
  assert.deepEqual(legacy, [['showkeyboard', 0], ['hidekeyboard'], ['showkeyboard', 0]]);
  assert.deepEqual(page.commands, []);
});

test('the actions go to the plugin unanswered, flags as booleans', () => {
  const { page, keyboard } = freshPage();
  keyboard.hideAccessoryBar(false);
  keyboard.disableScroll(1);
  keyboard.disableScroll(false);
  keyboard.close();
  keyboard.show();
  assert.deepEqual(
    page.commands,
    [
      [null, 'Keyboard', 'hideKeyboardAccessoryBar', [false]],
      [null, 'Keyboard', 'disableScroll', [true]],
      [null, 'Keyboard', 'disableScroll', [false]],
      [null, 'Keyboard', 'close', []],
      [null, 'Keyboard', 'show', []],
    ],
  );
});

test('the feature name can be changed', () => {
  const { page, keyboard } = freshPage();
  keyboard.service.name = 'Keys';
  keyboard.close();
  assert.equal(page.lastCommand()[1], 'Keys');
});

// The core module holds the page's state, so every test loads the bundled
// script into a fresh page.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createPage, loadBundle } from './fake-page.mjs';

function freshPage(options) {
  const page = createPage(options);
  loadBundle();
  return { page, core: pallad.plugins.core };
}

// The script PLDHandleOpenURL evaluates in the page.
function openURLScript(url) {
  return (
    "document.addEventListener('deviceready',function(){if (typeof handleOpenURL === 'function') { " +
    `handleOpenURL(${JSON.stringify(url)});}});`
  );
}

// Resolves after the late "deviceready" listeners added before it have run.
function lateDeviceReady() {
  return new Promise((resolve) => document.addEventListener('deviceready', resolve));
}

test('ready waits for the document, then resolves', async () => {
  const { page, core } = freshPage({ readyState: 'loading' });
  let isReady = false;
  core.ready.then(() => (isReady = true));
  await Promise.resolve();
  assert.equal(isReady, false);
  page.document.finishLoading();
  await core.ready;
  assert.equal(isReady, true);
});

test('ready resolves on a page that had finished loading', async () => {
  const { core } = freshPage({ readyState: 'complete' });
  await core.ready;
});

test('"deviceready" also reaches a listener added after it fired', async () => {
  const { core } = freshPage();
  await core.ready;
  const late = new Promise((resolve) => document.addEventListener('deviceready', (event) => resolve(event.type)));
  assert.equal(await late, 'deviceready');
});

test('lifecycle events reach their listeners until they stop', () => {
  const { page, core } = freshPage();
  const got = [];
  const stops = ['pause', 'resume', 'resign', 'active'].map((name) => core.on(name, (event) => got.push(event.type)));
  // As the native side fires them.
  page.evaluate("pallad.fireDocumentEvent('resign');");
  page.evaluate("pallad.fireDocumentEvent('pause', null, true);");
  page.evaluate("pallad.fireDocumentEvent('resume');");
  page.evaluate("pallad.fireDocumentEvent('active');");
  for (const stop of stops) stop();
  page.evaluate("pallad.fireDocumentEvent('pause', null, true);");
  assert.deepEqual(got, ['resign', 'pause', 'resume', 'active']);
});

test('a URL the app is opened with reaches every open-URL listener', async () => {
  const { page, core } = freshPage();
  await core.ready;
  const first = [];
  const second = [];
  core.onOpenURL((url) => first.push(url));
  const stopSecond = core.onOpenURL((url) => second.push(url));
  page.evaluate(openURLScript('app://open?x="1"'));
  await lateDeviceReady();
  stopSecond();
  handleOpenURL('app://later');
  assert.deepEqual(first, ['app://open?x="1"', 'app://later']);
  assert.deepEqual(second, ['app://open?x="1"']);
});

test('URLs that come before any listener are kept for the first one', () => {
  const { core } = freshPage();
  handleOpenURL('app://one');
  handleOpenURL('app://two');
  const first = [];
  const second = [];
  core.onOpenURL((url) => first.push(url));
  core.onOpenURL((url) => second.push(url));
  assert.deepEqual(first, ['app://one', 'app://two']);
  assert.deepEqual(second, []);
});

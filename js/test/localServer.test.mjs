// The local-server module, and the script the engine injects into every page
// with the origin appended as the engine appends it.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { createPage, loadBundle } from './fake-page.mjs';

const injected = readFileSync(new URL('../wk-plugin.js', import.meta.url), 'utf8');

function freshPage({ engine = true } = {}) {
  const page = createPage();
  delete globalThis.Vorel;
  delete globalThis.WEBVIEW_SERVER_URL;
  if (engine) page.evaluate(injected + '\nwindow.WEBVIEW_SERVER_URL = "vorel://localhost";');
  loadBundle();
  return { page, localServer: pallad.plugins.localServer };
}

test('the folder commands go to the engine; only the question is answered', async () => {
  const { page, localServer } = freshPage();
  page.native = ([, , action]) => (action === 'getServerBasePath' ? [1, '/data/snapshots/v2'] : undefined);
  assert.equal(await localServer.getServerBasePath(), '/data/snapshots/v2');
  localServer.setServerBasePath('/data/snapshots/v3');
  localServer.persistServerBasePath();
  assert.deepEqual(page.commands.slice(1), [
    [null, 'LocalServer', 'setServerBasePath', ['/data/snapshots/v3']],
    [null, 'LocalServer', 'persistServerBasePath', []],
  ]);
});

test('a folder that is not text is refused before sending', () => {
  const { page, localServer } = freshPage();
  for (const path of [undefined, '', 42, { path: '/x' }]) {
    assert.throws(() => localServer.setServerBasePath(path), TypeError);
  }
  assert.deepEqual(page.commands, []);
});

test('local files get addresses under the origin; other addresses stay', () => {
  const { localServer } = freshPage();
  assert.equal(localServer.origin(), 'vorel://localhost');
  const cases = [
    ['file:///data/photo%201.jpg', 'vorel://localhost/_app_file_/data/photo%201.jpg'],
    ['file://localhost/data/a.png', 'vorel://localhost/_app_file_/data/a.png'],
    ['FILE:///x', 'vorel://localhost/_app_file_/x'],
    ['/data/photo 1#2.jpg', 'vorel://localhost/_app_file_/data/photo%201%232.jpg'],
    ['//cdn.example/a.js', '//cdn.example/a.js'],
    ['https://example.org/a.png', 'https://example.org/a.png'],
    ['img/a.png', 'img/a.png'],
    ['file://', 'file://'],
  ];
  for (const [given, expected] of cases) assert.equal(localServer.convertFileSrc(given), expected, given);
});

test('under another engine nothing is converted and there is no origin', () => {
  const { localServer } = freshPage({ engine: false });
  assert.equal(localServer.origin(), undefined);
  assert.equal(localServer.convertFileSrc('file:///data/a.png'), 'file:///data/a.png');
});

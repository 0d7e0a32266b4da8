import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MODULES, moduleCode, staleOutputs } from '../tools/bundle.mjs';
import { createPage, loadBundle } from './fake-page.mjs';

test('pallad.js and the demo copy are what the sources build', () => {
  assert.deepEqual(staleOutputs().map(String), []);
});

test('the bundle offers every module under pallad.plugins and pallad.require', () => {
  createPage();
  loadBundle();
  const plugins = MODULES.filter((name) => name !== 'bridge');
  // Keyboard is the keyboard module's state, which native scripts write.
  assert.deepEqual(Object.keys(pallad.plugins).sort(), [...plugins, 'Keyboard'].sort());
  for (const name of plugins) assert.equal(pallad.require('pallad/' + name), pallad.plugins[name]);
  assert.equal(typeof pallad.require('pallad/bridge').Service, 'function');
  assert.equal(typeof pallad.require('pallad/exec'), 'function');
  assert.throws(() => pallad.require('pallad/none'), /module pallad\/none not found/);
});

test('pallad.plugins takes state that native scripts write', () => {
  createPage();
  loadBundle();
  pallad.plugins.Keyboard = { isVisible: false };
  pallad.plugins.Keyboard.isVisible = true;
  assert.equal(pallad.plugins.Keyboard.isVisible, true);
});

test('a page that includes the script twice keeps its first bridge', () => {
  createPage();
  loadBundle();
  const first = pallad;
  loadBundle();
  assert.equal(pallad, first);
});

test('a module of the bundle talks to the native side through the bundled bridge', async () => {
  const page = createPage();
  loadBundle();
  page.native = () => [1, { status: 200, url: 'https://example.org/', headers: {}, data: 'AQID' }];
  const response = await pallad.plugins.http.get('https://example.org/', { responseType: 'arraybuffer', requestId: 'r1' });
  assert.equal(typeof page.posted[0], 'string');
  assert.deepEqual(page.commands[0].slice(1), ['PalladHttpPlugin', 'get', ['https://example.org/', {}, null, null, true, 'arraybuffer', 'r1']]);
  assert.deepEqual([...new Uint8Array(response.data)], [1, 2, 3]);
});

test('the bundler turns imports and exports into plain code', () => {
  const source = [
    "import { Service as Plugin, PalladError } from './bridge.js';",
    "import './core.js';",
    'export const a = 1;',
    'export async function b() {}',
    'const c = 2;',
    'export { c as d };',
  ].join('\n');
  const code = moduleCode('sample', source, ['bridge', 'core']);
  assert.match(code, /const \{ Service: Plugin, PalladError \} = loaded\.bridge;/);
  assert.doesNotMatch(code, /import|export/);
  const members = code.slice(code.lastIndexOf('return {')).replace(/\s+/g, ' ');
  assert.equal(members, 'return { a, b, d: c, }; })(); ');
});

test('the bundler refuses what it does not understand', () => {
  const refused = [
    'export default 1;',
    'export let counter = 0;',
    "export * from './bridge.js';",
    "import * as bridge from './bridge.js';",
    "import { later } from './http.js';",
  ];
  for (const line of refused) {
    assert.throws(() => moduleCode('sample', line, ['bridge']), /the bundler does not understand/, line);
  }
});
